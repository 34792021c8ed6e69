#include "support/wide_text.hpp"

#include <gtest/gtest.h>

namespace {

using platform::win32::to_utf8;
using platform::win32::to_wide;

struct Utf8Case {
  const char* name;
  std::string utf8;
  std::wstring utf16;
};

TEST(WideText, Utf8ToUtf16) {
  const Utf8Case cases[] = {
      {"empty", "", L""},
      {"ascii", "Nuvra Parlora", L"Nuvra Parlora"},
      {"two and three bytes", "\xC3\xA9t\xC3\xA9 \xE2\x80\xA6", L"\u00E9t\u00E9 \u2026"},
      {"four bytes make a pair", "\xF0\x9F\x8E\xA4", L"\xD83C\xDFA4"},
      {"highest code point", "\xF4\x8F\xBF\xBF", L"\xDBFF\xDFFF"},
      {"stray continuation", "a\x80" "b", L"a\uFFFDb"},
      {"lead without its rest", "a\xE2\x80", L"a\uFFFD"},
      {"cut short by ascii", "\xE2\x80" "a", L"\uFFFDa"},
      {"overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"invalid lead bytes", "\xFE\xFF", L"\uFFFD\uFFFD"},
      {"embedded zero is kept", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(to_wide(c.utf8), c.utf16) << c.name;
}

struct Utf16Case {
  const char* name;
  std::wstring utf16;
  std::string utf8;
};

TEST(WideText, Utf16ToUtf8ReplacesBrokenSurrogates) {
  const Utf16Case cases[] = {
      {"empty", L"", ""},
      {"bmp", L"C:\\Users\\J\u00F6rg\\AppData", "C:\\Users\\J\xC3\xB6rg\\AppData"},
      {"pair", L"\xD83C\xDFA4", "\xF0\x9F\x8E\xA4"},
      {"lone high at the end", L"a\xD800", "a\xEF\xBF\xBD"},
      {"lone high before text", L"\xD800z", "\xEF\xBF\xBDz"},
      {"lone low", L"\xDC00", "\xEF\xBF\xBD"},
      {"reversed pair", L"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"two highs then a low", L"\xD800\xD800\xDC00", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_utf8(c.utf16), c.utf8) << c.name;
}

TEST(WideText, ValidTextSurvivesBothWays) {
  const std::string text = "Nuvra \xE2\x80\xA6 \xF0\x9F\x8E\xA4 \xC3\xA9 \xE4\xB8\xAD";
  EXPECT_EQ(to_utf8(to_wide(text)), text);
}

}  // namespace
