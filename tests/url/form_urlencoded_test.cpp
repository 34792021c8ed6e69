// application/x-www-form-urlencoded encoding, serializing and parsing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "url/url.hpp"

namespace {

using url::form::Pairs;

TEST(FormEncode, ExactEncodings) {
  const std::pair<std::string, std::string> cases[] = {
      {":", "%3A"},
      {"/", "%2F"},
      {" ", "+"},
      {"*-._", "*-._"},
      {"AZaz09", "AZaz09"},
      {"~", "%7E"},
      {"!'()", "%21%27%28%29"},
      {"+&=%?#", "%2B%26%3D%25%3F%23"},
      {"\n\t", "%0A%09"},
      {"\xC3\xA9", "%C3%A9"},                // é as its UTF-8 bytes
      {"\xF0\x9F\x92\xA9", "%F0%9F%92%A9"},  // a code point outside the BMP
      {"http://127.0.0.1:5000/callback", "http%3A%2F%2F127.0.0.1%3A5000%2Fcallback"},
      {"", ""},
  };
  for (const auto& [text, encoded] : cases) {
    EXPECT_EQ(url::form::encode(text), encoded) << "text: " << text;
  }
}

TEST(FormSerialize, JoinsPairsWithAmpersandsAndEquals) {
  const std::pair<Pairs, std::string> cases[] = {
      {{}, ""},
      {{{"a", "1"}}, "a=1"},
      {{{"a", "1"}, {"b c", "d&e"}}, "a=1&b+c=d%26e"},
      {{{"", ""}}, "="},
      {{{"k", ""}, {"", "v"}}, "k=&=v"},
      {{{"next", "/parlora?x=1"}}, "next=%2Fparlora%3Fx%3D1"},
  };
  for (const auto& [pairs, text] : cases) EXPECT_EQ(url::form::serialize(pairs), text);
}

TEST(FormParse, SplitsDecodesAndReplacesInvalidUtf8) {
  const std::string replacement = "\xEF\xBF\xBD";
  const std::pair<std::string, Pairs> cases[] = {
      {"", {}},
      {"a", {{"a", ""}}},
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"a+b=c+d", {{"a b", "c d"}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"&&a&=b&", {{"a", ""}, {"", "b"}}},
      {"a=%2B%26%3d", {{"a", "+&="}}},
      {"a=%41%zz%4", {{"a", "A%zz%4"}}},  // malformed escapes stay as written
      {"%C3%A9=%E2%82%AC", {{"\xC3\xA9", "\xE2\x82\xAC"}}},
      {"%FF=%E2%82", {{replacement, replacement}}},
      {"code=4%2F0Ab&state=xyz&code=second", {{"code", "4/0Ab"}, {"state", "xyz"}, {"code", "second"}}},
  };
  for (const auto& [text, pairs] : cases) EXPECT_EQ(url::form::parse(text), pairs) << "input: " << text;
}

TEST(FormRoundTrip, ParseOfSerializeGivesThePairsBack) {
  const Pairs cases[] = {
      {{"a", "1"}, {"b", "2"}},
      {{"with space", "plus+sign"}, {"amp&", "eq="}, {"pct%", "hash#"}},
      {{"\xC3\xA9t\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC"}, {"emoji", "\xF0\x9F\x92\xA9"}},
      {{"", ""}, {"empty", ""}, {"", "empty"}},
      {{"url", "https://example.test/a/b?c=d&e=f#g"}},
  };
  for (const Pairs& pairs : cases) {
    EXPECT_EQ(url::form::parse(url::form::serialize(pairs)), pairs) << url::form::serialize(pairs);
  }
}

}  // namespace
