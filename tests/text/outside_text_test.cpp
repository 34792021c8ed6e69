// Outside text on its way into a dialog or onto standard error.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/dialog_text.hpp"
#include "text/one_line.hpp"
#include "text/utf8.hpp"

namespace {

const std::string kEllipsis = "\xE2\x80\xA6";

// Counts as the cutter is expected to: an ill-formed run adds one, just as a whole character does.
// The loop ends only because each decoded length is at least 1.
std::size_t code_points(const std::string& s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += text::decode_utf8_at(s, i).length) ++n;
  return n;
}

TEST(CutForDialog, KeepsShortTextsAndCutsLongOnesAtACodePoint) {
  struct Case {
    std::string in;
    std::size_t limit;
    std::string out;
  };
  // The ellipsis counts towards the limit: "abcdef" at 5 keeps four letters and adds the ellipsis.
  // At limit 1 only the ellipsis fits, and at 0 not even that.
  for (const auto& c : std::vector<Case>{
           {"", 5, ""},
           {"abcde", 5, "abcde"},
           {"abcdef", 5, "abcd" + kEllipsis},
           // Two-, three- and four-byte sequences are never split.
           {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9" + kEllipsis},
           {"\xE2\x9C\x93\xE2\x9C\x93\xE2\x9C\x93", 3, "\xE2\x9C\x93\xE2\x9C\x93\xE2\x9C\x93"},
           {"a\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 2, "a" + kEllipsis},
           {"\xF0\x9F\x98\x80" "bc", 2, "\xF0\x9F\x98\x80" + kEllipsis},
           // An ill-formed byte counts as one.
           {"\xFF\xFF\xFFxyz", 3, "\xFF\xFF" + kEllipsis},
           {"abc", 1, kEllipsis},
           {"abc", 0, ""},
       }) {
    EXPECT_EQ(text::cut_for_dialog(c.in, c.limit), c.out) << testing::PrintToString(c.in) << " limit " << c.limit;
  }
}

TEST(CutForDialog, KeepsAtMostTheLineLimit) {
  struct Case {
    std::string in;
    std::string out;
  };
  // With three lines allowed, a fourth line is dropped along with the line feed before it. Five
  // line feeds become two and an ellipsis, which then stands on the third line.
  for (const auto& c : std::vector<Case>{
           {"a\nb\nc", "a\nb\nc"},
           {"a\nb\nc\n", "a\nb\nc\n"},  // a final line feed starts no line
           {"a\nb\nc\nd", "a\nb\nc" + kEllipsis},
           {"\n\n\n\n\n", "\n\n" + kEllipsis},
       }) {
    EXPECT_EQ(text::cut_for_dialog(c.in, 100, 3), c.out) << testing::PrintToString(c.in);
  }
  // Whichever limit comes first.
  EXPECT_EQ(text::cut_for_dialog("abcdef\nb\nc\nd", 5, 3), "abcd" + kEllipsis);
  // Here the line limit wins: 29 line feeds and the ellipsis are only 30 characters, far below
  // 1000.
  EXPECT_EQ(text::cut_for_dialog(std::string(2000, '\n'), 1000, 30), std::string(29, '\n') + kEllipsis);
}

TEST(CutForDialog, AMebibyteBodyBecomesAThousandCharacters) {
  std::string body;
  while (body.size() < (1u << 20)) body += "caf\xC3\xA9 ";
  // The body has no line feed, so only the default character limit can cut it. Its "é" takes two
  // bytes, which tells a count of characters from a count of bytes.
  const std::string cut = text::cut_for_dialog(body);
  EXPECT_EQ(code_points(cut), text::kDialogTextLimit);
  EXPECT_TRUE(cut.ends_with(kEllipsis));
  EXPECT_TRUE(text::is_valid_utf8(cut));
  EXPECT_EQ(cut.substr(0, cut.size() - kEllipsis.size()), body.substr(0, cut.size() - kEllipsis.size()));
}

TEST(OneLine, EscapesEverythingThatCouldBreakOrForgeALine) {
  struct Case {
    std::string in, out;
  };
  // A C1 control is written by its code point, so the bytes C2 85 become a single \x85. The row
  // with a NUL passes its length, 22, because a plain literal would end at the NUL.
  for (const auto& c : std::vector<Case>{
           {"plain text, caf\xC3\xA9 \xE2\x9C\x93", "plain text, caf\xC3\xA9 \xE2\x9C\x93"},
           {"a\nnative sign-in failed: forged", "a\\nnative sign-in failed: forged"},
           {"cr\rlf\r\ntab\t", "cr\\rlf\\r\\ntab\\t"},
           {std::string("nul\0bell\a esc\x1b[2J del\x7f", 22), "nul\\x00bell\\x07 esc\\x1B[2J del\\x7F"},
           // C1 controls (next line, CSI) and the Unicode line and paragraph separators.
           {"\xC2\x85x\xC2\x9B" "y", "\\x85x\\x9By"},
           {"\xE2\x80\xA8" "and" "\xE2\x80\xA9", "\\u2028and\\u2029"},
           // Ill-formed bytes, byte by byte; backslashes stay.
           {"\xFF\xE2\x80 C:\\dir", "\\xFF\\xE2\\x80 C:\\dir"},
       }) {
    const std::string escaped = text::one_line(c.in);
    EXPECT_EQ(escaped, c.out) << testing::PrintToString(c.in);
    // Holds for ill-formed input too, since each bad byte is replaced by ASCII text.
    EXPECT_TRUE(text::is_valid_utf8(escaped));
  }
}

}  // namespace
