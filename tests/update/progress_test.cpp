#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "update/download_progress.hpp"
#include "update/progress.hpp"

namespace {

TEST(ProgressSnippet, BuildsTheBoxAndSetsTextAndWidth) {
  const std::string expected =
      "(function(){var box=document.getElementById(\"__nuvraUpdateProgress\");"
      "if(!box){box=document.createElement(\"div\");box.id=\"__nuvraUpdateProgress\";"
      "box.style.cssText=\"position:fixed;right:16px;bottom:16px;z-index:99999;background:#111827;color:#e5e7eb;"
      "padding:12px 14px;border-radius:10px;font:13px/1.4 system-ui,sans-serif;"
      "box-shadow:0 6px 24px rgba(0,0,0,.35);min-width:260px\";"
      "box.innerHTML=\"<div id=\\\"__nuvraUpdateText\\\" style=\\\"margin-bottom:8px\\\"></div>"
      "<div style=\\\"height:8px;background:#374151;border-radius:999px;overflow:hidden\\\">"
      "<div id=\\\"__nuvraUpdateBar\\\" style=\\\"height:8px;width:0%;background:#60a5fa\\\"></div></div>\";"
      "document.body.appendChild(box);}"
      "var text=document.getElementById(\"__nuvraUpdateText\");"
      "if(text){text.textContent=\"Downloading update\xe2\x80\xa6 45%\";}"
      "var bar=document.getElementById(\"__nuvraUpdateBar\");"
      "if(bar){bar.style.width=\"45%\";}})();";
  EXPECT_EQ(update::progress_snippet(45, "Downloading update\u2026 45%"), expected);
}

TEST(ProgressSnippet, TextIsOneEscapedLiteralAndTheBarIsCapped) {
  std::string s = update::progress_snippet(250, "a\"b\\c\nd</div>'");
  EXPECT_EQ(s.find('\n'), std::string::npos);
  EXPECT_EQ(s.find('\r'), std::string::npos);
  EXPECT_NE(s.find("text.textContent=\"a\\\"b\\\\c\\nd</div>'\";"), std::string::npos) << s;
  EXPECT_NE(s.find("bar.style.width=\"100%\""), std::string::npos);
  EXPECT_EQ(s.find("250"), std::string::npos);
  EXPECT_NE(update::progress_snippet(0, "").find("bar.style.width=\"0%\""), std::string::npos);
}

std::vector<unsigned> reports(std::uint64_t total, std::uint64_t real_size, std::uint64_t block) {
  update::DownloadProgress progress(total);
  std::vector<unsigned> out;
  for (std::uint64_t done = 0; done < real_size;) {
    done += std::min(block, real_size - done);
    if (auto p = progress.after_block(done)) out.push_back(*p);
  }
  return out;
}

TEST(DownloadProgress, ReportsEveryFivePoints) {
  std::vector<unsigned> expected;
  for (unsigned p = 5; p <= 100; p += 5) expected.push_back(p);
  EXPECT_EQ(reports(1000, 1000, 10), expected);
}

TEST(DownloadProgress, ReportsEveryBlockPastAStatedTotalThatIsTooSmall) {
  // 500 stated, 600 real, blocks of 100: 20, 40, 60, 80, then 100 for every block from the 5th on.
  EXPECT_EQ(reports(500, 600, 100), (std::vector<unsigned>{20, 40, 60, 80, 100, 100}));
}

TEST(DownloadProgress, LargeBlocksJumpAndUnknownTotalsReportNothing) {
  EXPECT_EQ(reports(1000, 1000, 333), (std::vector<unsigned>{33, 66, 99, 100}));
  EXPECT_EQ(reports(1000, 1000, 48), (std::vector<unsigned>{9, 14, 19, 24, 33, 38, 43, 48, 57, 62, 67, 72, 81, 86,
                                                            91, 96, 100}));
  EXPECT_TRUE(reports(0, 1000, 10).empty());
  update::DownloadProgress huge(~0ull);
  EXPECT_EQ(huge.after_block(~0ull), 100u);
}

TEST(ParseTotalSize, UnsignedDecimalOrUnknown) {
  using update::parse_total_size;
  EXPECT_EQ(parse_total_size(std::nullopt), 0u);
  EXPECT_EQ(parse_total_size("1234"), 1234u);
  EXPECT_EQ(parse_total_size("+1234"), 1234u);
  EXPECT_EQ(parse_total_size("18446744073709551615"), 18446744073709551615ull);
  for (const char* bad : {"", "+", "-1", "12a", "0x10", "18446744073709551616", "1 2", "++1", "1.0"}) {
    EXPECT_EQ(parse_total_size(bad), 0u) << bad;
  }
}

}  // namespace
