/*
 * Pins down one reading of UTF-8 through three functions: a yes-or-no check, a decoder for the
 * sequence at an offset, and a lossy conversion of a whole string. Several byte strings recur in
 * the tables, so a change to what counts as ill-formed shows up in more than one test.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/utf8.hpp"

namespace {

TEST(Utf8, StrictValidation) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // Some literals are split, as in "\xE2\x82" "A", because a hex escape takes every hex digit that
  // follows and would swallow the A.
  for (const auto& c : std::vector<Case>{
           {"", true},
           {"plain", true},
           {"caf\xC3\xA9", true},
           {"\xEF\xBF\xBF", true},
           {"\xF4\x8F\xBF\xBF", true},        // U+10FFFF, the last code point
           {std::string("a\0b", 3), true},
           {"\xFF", false},
           {"\x80", false},                   // lone continuation byte
           {"\xC0\xAF", false},               // overlong two-byte form
           {"\xE0\x80\xAF", false},           // overlong three-byte form
           {"\xF0\x80\x80\xAF", false},       // overlong four-byte form
           {"\xED\xA0\x80", false},           // surrogate
           {"\xF4\x90\x80\x80", false},       // above U+10FFFF
           {"\xF5\x80\x80\x80", false},
           {"\xE2\x82", false},               // truncated at the end
           {"\xE2\x82" "A", false},
       }) {
    EXPECT_EQ(text::is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, DecodesCodePointsAndIllFormedSubparts) {
  struct Case {
    std::string bytes;
    char32_t code_point;
    std::size_t length;
    bool valid;
  };
  // The euro sign shows the arithmetic: E2 82 AC carries 2, 2 and 0x2C, and 0x2000 + 0x80 + 0x2C
  // is 0x20AC. For ill-formed input the length tells the caller how far to step: E2 82 could still
  // begin a character, so both bytes go together, while C0 can begin none and goes alone.
  for (const auto& c : std::vector<Case>{
           {"A", U'A', 1, true},
           {"\xC3\xA9!", 0xE9, 2, true},
           {"\xE2\x82\xAC", 0x20AC, 3, true},
           {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
           {"\xE2\x82" "A", 0xFFFD, 2, false},
           {"\xF0\x9F\x98", 0xFFFD, 3, false},
           {"\xC0\xAF", 0xFFFD, 1, false},
           {"\xED\xA0\x80", 0xFFFD, 1, false},
       }) {
    const auto seq = text::decode_utf8_at(c.bytes, 0);
    EXPECT_EQ(seq.code_point, c.code_point) << testing::PrintToString(c.bytes);
    EXPECT_EQ(seq.length, c.length) << testing::PrintToString(c.bytes);
    EXPECT_EQ(seq.valid, c.valid) << testing::PrintToString(c.bytes);
  }
}

TEST(LossyUtf8, ReplacesEachMaximalIllFormedSubpart) {
  struct Case {
    std::string in, out;
  };
  const std::string R = "\xEF\xBF\xBD";
  // After ED only 80 to 9F may follow, so ED A0 80 breaks after its first byte; A0 and 80 are then
  // stray, which makes three replacements. F4 90 80 80 gives four in the same way.
  for (const auto& c : std::vector<Case>{
           {"plain", "plain"},
           {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
           {"a\xFF" "b", "a" + R + "b"},
           {"\xC3", R},                           // truncated at the end
           {"\xE2\x9C", R},                       // one subpart, one replacement
           {"\xE2\x9C" "A", R + "A"},
           {"\xC0\xAF", R + R},                   // overlong lead byte
           {"\xED\xA0\x80", R + R + R},           // surrogate
           {"\xF4\x90\x80\x80", R + R + R + R},   // above U+10FFFF
           {"\x80\x80", R + R},
       }) {
    EXPECT_EQ(text::decode_utf8_lossy(c.in), c.out);
  }
}

}  // namespace
