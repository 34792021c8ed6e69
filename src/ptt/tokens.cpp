/*
 * Maps key codes and button numbers to the token texts that bindings are compared with. Two tables
 * are built on first use and then only read, so threads can share them without a lock. The view
 * functions point into those tables, or at literals for the main buttons, and return an empty view
 * when out of range; key_token and button_token try the view first and compose the text themselves
 * only when it is empty.
 */
#include "ptt/tokens.hpp"

#include <array>

namespace ptt {
namespace {

// The listener's key names; codes left empty are "Unknown<n>".
std::array<std::string_view, 256> listener_key_names() {
  // An entry left empty is the mark for a code without a name, which key_tokens tests for.
  std::array<std::string_view, 256> names{};
  names[0x08] = "Backspace";
  names[0x09] = "Tab";
  names[0x0D] = "Return";
  // Codes 0x11, 0xA2 and 0xA3 share this name, so their events give the same token, "key:Ctrl",
  // and one binding answers to each of them.
  names[0x11] = "Ctrl";
  names[0x13] = "Pause";
  names[0x14] = "CapsLock";
  names[0x1B] = "Escape";
  names[0x20] = "Space";
  names[0x21] = "PageUp";
  names[0x22] = "PageDown";
  names[0x23] = "End";
  names[0x24] = "Home";
  names[0x25] = "LeftArrow";
  names[0x26] = "UpArrow";
  names[0x27] = "RightArrow";
  names[0x28] = "DownArrow";
  names[0x2C] = "PrintScreen";
  names[0x2D] = "Insert";
  names[0x2E] = "Delete";
  static constexpr std::string_view main_digits[] = {"Num0", "Num1", "Num2", "Num3", "Num4",
                                                     "Num5", "Num6", "Num7", "Num8", "Num9"};
  static constexpr std::string_view keypad_digits[] = {"Kp0", "Kp1", "Kp2", "Kp3", "Kp4",
                                                       "Kp5", "Kp6", "Kp7", "Kp8", "Kp9"};
  for (int i = 0; i < 10; ++i) {
    // Both digit rows are consecutive: i = 7 puts Num7 at 0x37 and Kp7 at 0x67.
    names[0x30 + i] = main_digits[i];
    names[0x60 + i] = keypad_digits[i];
  }
  static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int i = 0; i < 26; ++i) names[0x41 + i] = letters.substr(i, 1);
  names[0x5B] = "MetaLeft";  // the right Windows key has no listener name
  names[0x6A] = "KpMultiply";
  names[0x6B] = "KpPlus";
  names[0x6D] = "KpMinus";
  names[0x6E] = "KpDelete";
  names[0x6F] = "KpDivide";
  static constexpr std::string_view function_keys[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                                       "F7", "F8", "F9", "F10", "F11", "F12"};
  for (int i = 0; i < 12; ++i) names[0x70 + i] = function_keys[i];  // F13 and up are unnamed
  names[0x90] = "NumLock";
  names[0x91] = "ScrollLock";
  names[0xA0] = "ShiftLeft";
  names[0xA1] = "ShiftRight";
  names[0xA2] = "Ctrl";
  names[0xA3] = "Ctrl";
  names[0xA4] = "Alt";
  names[0xA5] = "AltGr";
  names[0xBA] = "SemiColon";
  names[0xBB] = "Equal";
  names[0xBC] = "Comma";
  names[0xBD] = "Minus";
  names[0xBE] = "Dot";
  names[0xBF] = "Slash";
  names[0xC0] = "BackQuote";
  names[0xDB] = "LeftBracket";
  names[0xDC] = "BackSlash";
  names[0xDD] = "RightBracket";
  names[0xDE] = "Quote";
  names[0xE2] = "IntlBackslash";
  return names;
}

// The tables below are never destroyed: the listener and hook threads are
// never joined and may still read them while the process exits.
// Codes up to 511: a platform gives keys Windows has no code for codes of
// their own above 255, and each becomes a token of its own.
constexpr std::size_t kKeyTokenCodes = 512;

const std::array<std::string, kKeyTokenCodes>& key_tokens() {
  // The static's initialisation runs the lambda once, even when several threads arrive together;
  // later calls just return the reference.
  static const std::array<std::string, kKeyTokenCodes>& tokens = *[] {
    auto* made = new std::array<std::string, kKeyTokenCodes>;
    auto names = listener_key_names();
    for (std::size_t vk = 0; vk < made->size(); ++vk) {
      // The range test must come first, as names has 256 entries and the table 512. Code 0x41
      // gives "key:A", while 300 gives "key:Unknown300".
      bool named = vk < names.size() && !names[vk].empty();
      (*made)[vk] = named ? "key:" + std::string(names[vk]) : "key:Unknown" + std::to_string(vk);
    }
    return made;
  }();
  return tokens;
}

const std::array<std::string, 256>& numbered_button_tokens() {
  static const std::array<std::string, 256>& tokens = *[] {
    auto* made = new std::array<std::string, 256>;
    for (std::size_t n = 0; n < made->size(); ++n) (*made)[n] = "mouse:" + std::to_string(n);
    return made;
  }();
  return tokens;
}

}  // namespace

std::string_view key_token_view(std::uint32_t vk) noexcept {
  return vk < kKeyTokenCodes ? std::string_view(key_tokens()[vk]) : std::string_view();
}

std::string_view button_token_view(platform::input::Event::Button button, std::uint32_t number) noexcept {
  using Button = platform::input::Event::Button;
  // The number counts only for Other; the main buttons return before it is looked at.
  switch (button) {
    case Button::Left: return "mouse:left";
    case Button::Right: return "mouse:right";
    case Button::Middle: return "mouse:middle";
    case Button::Other: break;
  }
  return number < 256 ? std::string_view(numbered_button_tokens()[number]) : std::string_view();
}

std::string key_token(std::uint32_t vk) {
  // The view is empty only out of range, since every table entry has at least its prefix, so the
  // composed text serves codes from 512 up.
  if (auto view = key_token_view(vk); !view.empty()) return std::string(view);
  return "key:Unknown" + std::to_string(vk);
}

std::string button_token(platform::input::Event::Button button, std::uint32_t number) {
  if (auto view = button_token_view(button, number); !view.empty()) return std::string(view);
  return "mouse:" + std::to_string(number);
}

}  // namespace ptt
