// The snippets that carry outside text, run in a JavaScript engine: whatever
// the text, the page gets exactly that text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "ptt/snippets.hpp"
#include "snippet_page.hpp"

namespace {

namespace s = ptt::snippets;
using nlohmann::json;

struct TextCase {
  std::string name;
  std::string text;
};

// Names the case in test names and failures, the same in every build.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class SnippetTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(SnippetTextTest, ReachesThePageUnchanged) {
  const std::string& text = GetParam().text;
  test_support::SnippetPage page;

  auto thrown = page.run(s::bound("key:F8", text));
  ASSERT_FALSE(thrown) << *thrown;
  EXPECT_EQ(json::parse(page.take_calls()), (json{{"state", "bound"}, {"binding", "key:F8"}, {"label", text}}));

  thrown = page.run(s::capture_error(text));
  ASSERT_FALSE(thrown) << *thrown;
  EXPECT_EQ(json::parse(page.take_calls()), (json{{"state", "capturing"}, {"error", text}}));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SnippetTextTest,
    testing::Values(TextCase{"plain", "Ctrl+Alt+T"},
                    // A desktop's trigger description over two lines.
                    TextCase{"line_feed", "Ctrl+Alt+T\nor Super+T"}, TextCase{"carriage_return", "a\rb\r\n"},
                    // Line terminators in JavaScript, though not in JSON.
                    TextCase{"line_separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9"},
                    TextCase{"quotes", "it's \"quoted\" `x`"}, TextCase{"backslashes", "\\ \\' \\\\ \\"},
                    TextCase{"closing_code", "'});window.hacked=1;({x:'"}, TextCase{"script_end", "</script>"},
                    TextCase{"control", std::string("nul\0tab\tbell\x07", 13)},
                    TextCase{"non_ascii", "Strg+\xC3\x84 \xF0\x9F\x8E\xA4"}, TextCase{"empty", ""}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST(SnippetText, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  test_support::SnippetPage page;
  auto thrown = page.run(s::capture_error("bad \xFF\xC3 end"));
  ASSERT_FALSE(thrown) << *thrown;
  EXPECT_EQ(json::parse(page.take_calls())["error"], "bad \xEF\xBF\xBD\xEF\xBF\xBD end");
}

TEST(SnippetText, FixedSnippetsCallTheBridge) {
  test_support::SnippetPage page;
  for (std::string_view snippet : {s::kPress, s::kRelease}) ASSERT_FALSE(page.run(snippet));
  EXPECT_EQ(page.take_calls(), "press\nrelease");
  // A page without the bridge ignores every snippet.
  ASSERT_FALSE(page.run("delete window.__nuvraPtt;"));
  for (const std::string& snippet : {std::string(s::kPress), std::string(s::kCapturing), s::bound("key:A", "Key A")})
    EXPECT_FALSE(page.run(snippet)) << snippet;
}

}  // namespace
