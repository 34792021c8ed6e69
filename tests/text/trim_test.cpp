#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/trim.hpp"

namespace {

TEST(Trim, RemovesUnicodeWhiteSpaceOnlyAtTheEnds) {
  struct Case {
    std::string in, out;
  };
  for (const auto& c : std::vector<Case>{
           {"", ""},
           {" \t\r\n", ""},
           {"  a b  ", "a b"},
           {"\xC2\xA0" "x" "\xE3\x80\x80", "x"},          // no-break and ideographic space
           {"\xE2\x80\xA8" "x" "\xC2\x85", "x"},          // line separator, next line
           {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},      // zero width space is not white space
           {" \xC3\xA9 ", "\xC3\xA9"},
           // Ill-formed bytes stay, even an overlong form of a space.
           {" \xFF ", "\xFF"},
           {"\xC0\xA0" "x" "\xC0\xA0", "\xC0\xA0" "x" "\xC0\xA0"},
           {" \xA0", "\xA0"},
           {" \xE3\x80", "\xE3\x80"},
       }) {
    EXPECT_EQ(text::trim(c.in), c.out) << testing::PrintToString(c.in);
  }
}

}  // namespace
