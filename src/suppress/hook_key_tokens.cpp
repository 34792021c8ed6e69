#include "suppress/hook_key_tokens.hpp"

#include <array>
#include <string>

namespace suppress {
namespace {

// The hook's own names, which differ from the listener's for the digits, the
// keypad, F13 to F24 and the right Windows key.
std::array<std::string_view, 256> hook_key_names() {
  std::array<std::string_view, 256> names{};
  names[0x08] = "Backspace";
  names[0x09] = "Tab";
  names[0x0D] = "Return";
  names[0x1B] = "Escape";
  names[0x20] = "Space";
  names[0x11] = "Ctrl";
  names[0xA2] = "Ctrl";
  names[0xA3] = "Ctrl";
  static constexpr std::string_view navigation[] = {"PageUp",    "PageDown", "End",        "Home",
                                                    "LeftArrow", "UpArrow",  "RightArrow", "DownArrow"};
  for (int i = 0; i < 8; ++i) names[0x21 + i] = navigation[i];
  names[0x2D] = "Insert";
  names[0x2E] = "Delete";
  static constexpr std::string_view digits = "0123456789";
  static constexpr std::string_view keypad[] = {"Num0", "Num1", "Num2", "Num3", "Num4",
                                                "Num5", "Num6", "Num7", "Num8", "Num9"};
  for (int i = 0; i < 10; ++i) {
    names[0x30 + i] = digits.substr(i, 1);
    names[0x60 + i] = keypad[i];
  }
  static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int i = 0; i < 26; ++i) names[0x41 + i] = letters.substr(i, 1);
  names[0x5B] = "MetaLeft";
  names[0x5C] = "MetaRight";
  names[0x6A] = "NumMultiply";
  names[0x6B] = "NumAdd";
  names[0x6D] = "NumSubtract";
  names[0x6E] = "NumDecimal";
  names[0x6F] = "NumDivide";
  static constexpr std::string_view function_keys[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                                       "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                                       "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
  for (int i = 0; i < 24; ++i) names[0x70 + i] = function_keys[i];
  names[0x90] = "NumLock";
  names[0x91] = "ScrollLock";
  names[0xA0] = "ShiftLeft";
  names[0xA1] = "ShiftRight";
  names[0xA4] = "Alt";
  names[0xA5] = "AltGr";
  static constexpr std::string_view punctuation[] = {"SemiColon", "Equal", "Comma", "Minus",
                                                     "Dot",       "Slash", "BackQuote"};
  for (int i = 0; i < 7; ++i) names[0xBA + i] = punctuation[i];
  static constexpr std::string_view brackets[] = {"LeftBracket", "BackSlash", "RightBracket", "Quote"};
  for (int i = 0; i < 4; ++i) names[0xDB + i] = brackets[i];
  return names;
}

// Never destroyed: the hook thread is never joined and may still read it
// while the process exits.
const std::array<std::string, 256>& hook_key_tokens() {
  static const std::array<std::string, 256>& tokens = *[] {
    auto* made = new std::array<std::string, 256>;
    auto names = hook_key_names();
    for (std::size_t vk = 0; vk < made->size(); ++vk) {
      if (!names[vk].empty()) (*made)[vk] = "key:" + std::string(names[vk]);
    }
    return made;
  }();
  return tokens;
}

}  // namespace

std::string_view hook_key_token(std::uint32_t vk) noexcept {
  return vk < 256 ? std::string_view(hook_key_tokens()[vk]) : std::string_view();
}

}  // namespace suppress
