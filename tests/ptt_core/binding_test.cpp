#include <gtest/gtest.h>

#include <sstream>

#include "ptt_core/binding.hpp"

using ptt_core::Binding;
using ptt_core::BindingError;

struct ParseCase {
  std::string input;
  std::string expected;  // canonical text, or "" when an error is expected
  BindingError error = BindingError::Empty;
};

// Names the case in test names and failures, the same in every build.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << testing::PrintToString(c.input); }

class ParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ParsesOrRejects) {
  const ParseCase& c = GetParam();
  auto parsed = Binding::parse(c.input);
  if (c.expected.empty()) {
    ASSERT_FALSE(parsed.has_value()) << "parsed as " << parsed->text();
    EXPECT_EQ(parsed.error(), c.error);
  } else {
    ASSERT_TRUE(parsed.has_value()) << ptt_core::message(parsed.error());
    EXPECT_EQ(parsed->text(), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, ParseTest,
    testing::Values(
        ParseCase{"", "", BindingError::Empty}, ParseCase{"   ", "", BindingError::Empty},
        ParseCase{"\u3000\u00a0", "", BindingError::Empty},
        ParseCase{"F8", "", BindingError::MissingSeparator},
        ParseCase{"button:1", "", BindingError::InvalidKind},
        ParseCase{"key:", "", BindingError::EmptyName},
        ParseCase{"key:   ", "", BindingError::EmptyName},
        ParseCase{" MOUSE : Left ", "mouse:left"}, ParseCase{"Mouse:XBUTTON", "mouse:xbutton"},
        ParseCase{"Key:controlLeft", "key:Ctrl"}, ParseCase{"key:CONTROL", "key:Ctrl"},
        ParseCase{"key:ctrl", "key:Ctrl"}, ParseCase{"key:ControlRight", "key:Ctrl"},
        ParseCase{"key:f8", "key:f8"}, ParseCase{"key:F8", "key:F8"},
        ParseCase{"key:a:b", "", BindingError::InvalidCharacters},
        ParseCase{"key:\xc3\x84", "", BindingError::InvalidCharacters},
        ParseCase{"key:Num+_-1", "key:Num+_-1"},
        ParseCase{"\u2003key:F8\u2003", "key:F8"},
        ParseCase{"key:" + std::string(48, 'A'), "key:" + std::string(48, 'A')},
        ParseCase{"key:" + std::string(49, 'A'), "", BindingError::NameTooLong},
        // Length is tested before the characters.
        ParseCase{"key:" + std::string(49, '!'), "", BindingError::NameTooLong},
        // 25 two-byte letters are 50 bytes.
        ParseCase{"key:" + [] { std::string s; for (int i = 0; i < 25; ++i) s += "\xc3\xa9"; return s; }(), "",
                  BindingError::NameTooLong}));

TEST(Binding, ErrorMessages) {
  std::ostringstream out;
  out << BindingError::MissingSeparator;
  EXPECT_EQ(out.str(), "binding must look like mouse:1 or key:F8");
  EXPECT_EQ(ptt_core::message(BindingError::Empty), "binding is empty");
  EXPECT_EQ(ptt_core::message(BindingError::InvalidKind), "binding kind must be mouse or key");
  EXPECT_EQ(ptt_core::message(BindingError::EmptyName), "binding name is empty");
  EXPECT_EQ(ptt_core::message(BindingError::NameTooLong), "binding name is too long");
  EXPECT_EQ(ptt_core::message(BindingError::InvalidCharacters), "binding name contains invalid characters");
}

TEST(Binding, ParseOrDefault) {
  EXPECT_EQ(Binding::parse_or_default("garbage").text(), "mouse:1");
  EXPECT_EQ(Binding::parse_or_default("key:F8").text(), "key:F8");
  EXPECT_EQ(Binding::default_binding().text(), "mouse:1");
  std::ostringstream out;
  out << Binding::parse_or_default("key:F8");
  EXPECT_EQ(out.str(), "key:F8");
}

TEST(Binding, Labels) {
  const std::pair<std::string, std::string> cases[] = {
      {"mouse:1", "Mouse side button 1"}, {"mouse:2", "Mouse side button 2"},
      {"mouse:left", "Left mouse button"}, {"mouse:right", "Right mouse button"},
      {"mouse:middle", "Middle mouse button"}, {"mouse:7", "Mouse button 7"},
      {"key:Ctrl", "Ctrl"}, {"key:ShiftLeft", "Key ShiftLeft"}, {"key:F8", "Key F8"},
      {"nocolon", "Mouse side button 1"}, {"key:ctrl", "Key ctrl"}, {"Mouse:1", "Key 1"},
  };
  for (const auto& [text, label] : cases) EXPECT_EQ(ptt_core::label_of(text), label) << text;
  EXPECT_EQ(Binding::parse_or_default("key:A").label(), "Key A");
}

TEST(Binding, MouseClassification) {
  struct Case {
    const char* text;
    bool mouse;
    bool extra;
  };
  const Case cases[] = {
      {"mouse:1", true, true},       {"mouse:2", true, true},      {"mouse:0", true, true},
      {"mouse:007", true, true},     {"mouse:+3", true, true},     {"mouse:65535", true, true},
      {"mouse:000065535", true, true}, {"mouse:left", true, false}, {"mouse:-3", true, false},
      {"mouse:65536", true, false},  {"mouse:+", true, false},     {"mouse:-", true, false},
      {"mouse:1a", true, false},     {"mouse:99999999999999999999", true, false},
      {"key:M", false, false},       {"key:1", false, false},
  };
  for (const Case& c : cases) {
    auto b = Binding::parse(c.text);
    ASSERT_TRUE(b.has_value()) << c.text;
    EXPECT_EQ(b->is_mouse(), c.mouse) << c.text;
    EXPECT_EQ(b->is_extra_mouse_button(), c.extra) << c.text;
  }
}

TEST(Binding, EqualityIsByteEquality) {
  EXPECT_EQ(*Binding::parse("key:F8"), *Binding::parse(" key : F8 "));
  EXPECT_NE(*Binding::parse("key:F8"), *Binding::parse("key:f8"));
  EXPECT_TRUE(*Binding::parse("mouse:1") == std::string_view("mouse:1"));
  EXPECT_FALSE(*Binding::parse("mouse:1") == std::string_view("mouse:01"));
}
