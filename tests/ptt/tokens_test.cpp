#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "ptt/ptt.hpp"
#include "ptt/snippets.hpp"
#include "ptt/tokens.hpp"
#include "suppress/hook_key_tokens.hpp"

namespace {

using Button = platform::input::Event::Button;

// Every named row of the key-name table: code, listener name, hook name ("" = none).
struct KeyRow {
  std::uint32_t vk;
  const char* listener;
  const char* hook;
};

std::map<std::uint32_t, KeyRow> key_rows() {
  std::map<std::uint32_t, KeyRow> rows;
  auto add = [&](std::uint32_t vk, const char* listener, const char* hook) { rows[vk] = {vk, listener, hook}; };
  add(0x08, "Backspace", "Backspace");
  add(0x09, "Tab", "Tab");
  add(0x0D, "Return", "Return");
  add(0x11, "Ctrl", "Ctrl");
  add(0x13, "Pause", "");
  add(0x14, "CapsLock", "");
  add(0x1B, "Escape", "Escape");
  add(0x20, "Space", "Space");
  add(0x21, "PageUp", "PageUp");
  add(0x22, "PageDown", "PageDown");
  add(0x23, "End", "End");
  add(0x24, "Home", "Home");
  add(0x25, "LeftArrow", "LeftArrow");
  add(0x26, "UpArrow", "UpArrow");
  add(0x27, "RightArrow", "RightArrow");
  add(0x28, "DownArrow", "DownArrow");
  add(0x2C, "PrintScreen", "");
  add(0x2D, "Insert", "Insert");
  add(0x2E, "Delete", "Delete");
  static const char* main_digits[] = {"Num0", "Num1", "Num2", "Num3", "Num4", "Num5", "Num6", "Num7", "Num8", "Num9"};
  static const char* digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  static const char* kp[] = {"Kp0", "Kp1", "Kp2", "Kp3", "Kp4", "Kp5", "Kp6", "Kp7", "Kp8", "Kp9"};
  for (std::uint32_t i = 0; i < 10; ++i) {
    add(0x30 + i, main_digits[i], digits[i]);
    add(0x60 + i, kp[i], main_digits[i]);
  }
  static const char* letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                  "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
  for (std::uint32_t i = 0; i < 26; ++i) add(0x41 + i, letters[i], letters[i]);
  add(0x5B, "MetaLeft", "MetaLeft");
  add(0x5C, "Unknown92", "MetaRight");
  add(0x6A, "KpMultiply", "NumMultiply");
  add(0x6B, "KpPlus", "NumAdd");
  add(0x6D, "KpMinus", "NumSubtract");
  add(0x6E, "KpDelete", "NumDecimal");
  add(0x6F, "KpDivide", "NumDivide");
  static const char* f[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
                            "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
  static const char* unknown_f[] = {"Unknown124", "Unknown125", "Unknown126", "Unknown127", "Unknown128", "Unknown129",
                                    "Unknown130", "Unknown131", "Unknown132", "Unknown133", "Unknown134", "Unknown135"};
  for (std::uint32_t i = 0; i < 24; ++i) add(0x70 + i, i < 12 ? f[i] : unknown_f[i - 12], f[i]);
  add(0x90, "NumLock", "NumLock");
  add(0x91, "ScrollLock", "ScrollLock");
  add(0xA0, "ShiftLeft", "ShiftLeft");
  add(0xA1, "ShiftRight", "ShiftRight");
  add(0xA2, "Ctrl", "Ctrl");
  add(0xA3, "Ctrl", "Ctrl");
  add(0xA4, "Alt", "Alt");
  add(0xA5, "AltGr", "AltGr");
  add(0xBA, "SemiColon", "SemiColon");
  add(0xBB, "Equal", "Equal");
  add(0xBC, "Comma", "Comma");
  add(0xBD, "Minus", "Minus");
  add(0xBE, "Dot", "Dot");
  add(0xBF, "Slash", "Slash");
  add(0xC0, "BackQuote", "BackQuote");
  add(0xDB, "LeftBracket", "LeftBracket");
  add(0xDC, "BackSlash", "BackSlash");
  add(0xDD, "RightBracket", "RightBracket");
  add(0xDE, "Quote", "Quote");
  add(0xE2, "IntlBackslash", "");
  return rows;
}

TEST(KeyTokens, EveryCodeOfBothSources) {
  auto rows = key_rows();
  for (std::uint32_t vk = 0; vk < 256; ++vk) {
    SCOPED_TRACE("vk " + std::to_string(vk));
    auto row = rows.find(vk);
    std::string listener = "key:" + (row != rows.end() ? row->second.listener : "Unknown" + std::to_string(vk));
    bool hook_reports = row != rows.end() && *row->second.hook;
    EXPECT_EQ(ptt::key_token(vk), listener);
    EXPECT_EQ(ptt::key_token_view(vk), listener);
    // The hook reports the keys it has a name for, by the listener's name.
    EXPECT_EQ(suppress::hook_key_token(vk), hook_reports ? listener : "");
  }
}

// A capture binds whichever source reports first, so a token made by either
// source for one key must never be made by either for another key: the
// three Ctrl codes are the one key Ctrl.
TEST(KeyTokens, NoTokenOfOneKeyNamesAnother) {
  std::map<std::string, std::uint32_t> key_of_token;
  auto key_of = [](std::uint32_t vk) { return vk == 0xA2 || vk == 0xA3 ? 0x11u : vk; };
  for (std::uint32_t vk = 0; vk < 512; ++vk) {
    for (std::string_view token : {ptt::key_token_view(vk), suppress::hook_key_token(vk)}) {
      if (token.empty()) continue;
      auto [it, added] = key_of_token.try_emplace(std::string(token), key_of(vk));
      EXPECT_EQ(it->second, key_of(vk)) << token << " names codes " << it->second << " and " << vk;
    }
  }
}

// Codes above 0xFF are keys Windows has no code for, one code each: each is
// a token of its own for the listener, and the hooks name none of them.
TEST(KeyTokens, CodesBeyondTheWindowsOnes) {
  for (std::uint32_t vk : {256u, 0x100u + 191u, 511u}) {
    SCOPED_TRACE(vk);
    EXPECT_EQ(ptt::key_token(vk), "key:Unknown" + std::to_string(vk));
    EXPECT_EQ(ptt::key_token_view(vk), ptt::key_token(vk)) << "the listener's table covers them";
    EXPECT_EQ(suppress::hook_key_token(vk), "");
  }
  EXPECT_EQ(ptt::key_token(70000), "key:Unknown70000");
  EXPECT_EQ(ptt::key_token_view(70000), "");
}

TEST(ButtonTokens, MainAndNumberedButtons) {
  EXPECT_EQ(ptt::button_token(Button::Left, 0), "mouse:left");
  EXPECT_EQ(ptt::button_token(Button::Right, 0), "mouse:right");
  EXPECT_EQ(ptt::button_token(Button::Middle, 7), "mouse:middle");
  EXPECT_EQ(ptt::button_token(Button::Other, 1), "mouse:1");
  EXPECT_EQ(ptt::button_token(Button::Other, 2), "mouse:2");
  EXPECT_EQ(ptt::button_token(Button::Other, 17), "mouse:17");
  EXPECT_EQ(ptt::button_token(Button::Other, 300), "mouse:300");
  EXPECT_EQ(ptt::button_token_view(Button::Other, 2), "mouse:2");
  EXPECT_EQ(ptt::button_token_view(Button::Other, 300), "");
}

TEST(Snippets, FixedTexts) {
  namespace s = ptt::snippets;
  EXPECT_EQ(s::kPress, "window.__nuvraPtt && window.__nuvraPtt.press();");
  EXPECT_EQ(s::kRelease, "window.__nuvraPtt && window.__nuvraPtt.release();");
  EXPECT_EQ(s::kCapturing,
            "window.__nuvraPtt && window.__nuvraPtt.onCapture && window.__nuvraPtt.onCapture({state:'capturing'});");
  EXPECT_EQ(s::kCancelled,
            "window.__nuvraPtt && window.__nuvraPtt.onCapture && window.__nuvraPtt.onCapture({state:'cancelled'});");
  EXPECT_EQ(s::kCancelledEscape,
            "window.__nuvraPtt && window.__nuvraPtt.onCapture && "
            "window.__nuvraPtt.onCapture({state:'cancelled',reason:'escape'});");
  EXPECT_EQ(s::kCancelledTimeout,
            "window.__nuvraPtt && window.__nuvraPtt.onCapture && "
            "window.__nuvraPtt.onCapture({state:'cancelled',reason:'timeout'});");
  EXPECT_EQ(s::bound("key:Ctrl", "Ctrl"),
            "window.__nuvraPtt && window.__nuvraPtt.onCapture && "
            "window.__nuvraPtt.onCapture({state:'bound',binding:\"key:Ctrl\",label:\"Ctrl\"});");
  EXPECT_EQ(s::capture_error("Mouse left/right/middle cannot be used as push-to-talk."),
            "window.__nuvraPtt && window.__nuvraPtt.onCapture && "
            "window.__nuvraPtt.onCapture({state:'capturing',error:\"Mouse left/right/middle cannot be used as "
            "push-to-talk.\"});");
}

struct BindableCase {
  std::string token;
  std::string binding;  // "" when refused
  std::string message;
};

// Names the case in test names and failures, the same in every build.
void PrintTo(const BindableCase& c, std::ostream* os) { *os << testing::PrintToString(c.token); }

class ParseBindableTest : public testing::TestWithParam<BindableCase> {};

TEST_P(ParseBindableTest, AcceptsOrExplains) {
  const BindableCase& c = GetParam();
  auto result = ptt::parse_bindable(c.token);
  if (c.binding.empty()) {
    ASSERT_FALSE(result.has_value()) << result->text();
    EXPECT_EQ(result.error(), c.message);
  } else {
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->text(), c.binding);
  }
}

const std::string kUnusable = "That key/button could not be captured. Try another.";
const std::string kMainButton = "Mouse left/right/middle cannot be used as push-to-talk.";

INSTANTIATE_TEST_SUITE_P(
    Tokens, ParseBindableTest,
    testing::Values(BindableCase{"key:F8", "key:F8", ""}, BindableCase{" key : controlleft ", "key:Ctrl", ""},
                    BindableCase{"mouse:2", "mouse:2", ""}, BindableCase{"mouse:007", "mouse:007", ""},
                    BindableCase{"mouse:+3", "mouse:+3", ""}, BindableCase{"key:Unknown92", "key:Unknown92", ""},
                    BindableCase{"mouse:left", "", kMainButton}, BindableCase{"MOUSE:Right", "", kMainButton},
                    BindableCase{"mouse:middle", "", kMainButton}, BindableCase{"mouse:xbutton", "", kMainButton},
                    BindableCase{"mouse:65536", "", kMainButton}, BindableCase{"key:", "", kUnusable},
                    BindableCase{"F8", "", kUnusable}, BindableCase{"", "", kUnusable},
                    BindableCase{"button:1", "", kUnusable}, BindableCase{"key:a:b", "", kUnusable}));

}  // namespace
