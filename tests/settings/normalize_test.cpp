#include <gtest/gtest.h>

#include <string>

#include "settings/settings.hpp"

using settings::Settings;

namespace {

struct UrlCase {
  std::string input;
  std::string expected;  // "" stands for the default base URL
};

void PrintTo(const UrlCase& c, std::ostream* out) { *out << '"' << c.input << '"'; }

class BaseUrlTest : public testing::TestWithParam<UrlCase> {};

TEST_P(BaseUrlTest, NormalizesOrFallsBack) {
  const UrlCase& c = GetParam();
  Settings s{c.input, "mouse:1"};
  s.normalize();
  EXPECT_EQ(s.base_url, c.expected.empty() ? settings::default_base_url() : c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Accepted, BaseUrlTest,
    testing::Values(UrlCase{"  https://voice.example.org///  ", "https://voice.example.org"},
                    UrlCase{"https://voice.example.org/prefix/", "https://voice.example.org/prefix"},
                    UrlCase{"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
                    // Kept as written, not as the parser would print it.
                    UrlCase{"HTTPS://Voice.Example.ORG:8443/Some/Path", "HTTPS://Voice.Example.ORG:8443/Some/Path"},
                    UrlCase{"https://voice.example.org:443", "https://voice.example.org:443"},
                    // Unicode white space around the text.
                    UrlCase{"\u00a0\u2003https://voice.example.org\u3000\n", "https://voice.example.org"},
                    UrlCase{"https://[::1]:9000/app", "https://[::1]:9000/app"},
                    // Slashes and white space interleaved at the end.
                    UrlCase{"https://voice.example.org/ /", "https://voice.example.org"},
                    UrlCase{"https://voice.example.org/ / \t//\u00a0/ ", "https://voice.example.org"},
                    UrlCase{" https://voice.example.org/prefix /", "https://voice.example.org/prefix"}));

// What normalization produces is a fixed point of it: the stored value must not
// change again when the file is read at the next start.
TEST_P(BaseUrlTest, SecondNormalizationChangesNothing) {
  Settings once{GetParam().input, "mouse:1"};
  once.normalize();
  Settings twice = once;
  twice.normalize();
  EXPECT_EQ(twice, once);
}

INSTANTIATE_TEST_SUITE_P(
    Rejected, BaseUrlTest,
    testing::Values(UrlCase{"", ""}, UrlCase{"    ", ""}, UrlCase{"/", ""}, UrlCase{"///", ""},
                    UrlCase{"not a url", ""}, UrlCase{"voice.example.org", ""}, UrlCase{"https://", ""},
                    UrlCase{"ftp://voice.example.org", ""}, UrlCase{"file:///home/me", ""},
                    UrlCase{"wss://voice.example.org", ""}, UrlCase{"mailto:me@voice.example.org", ""},
                    UrlCase{"https://me@voice.example.org", ""}, UrlCase{"https://me:secret@voice.example.org", ""},
                    UrlCase{"https://:secret@voice.example.org", ""},
                    UrlCase{"https://voice.example.org/app?x=1", ""},
                    // An empty query or fragment counts too.
                    UrlCase{"https://voice.example.org/app?", ""}, UrlCase{"https://voice.example.org?/", ""},
                    UrlCase{"https://voice.example.org#", ""}, UrlCase{"https://voice.example.org/#top", ""},
                    UrlCase{"https://exa mple.org", ""}, UrlCase{"https://voice.example.org:99999", ""}));

struct BindingCase {
  std::string input;
  std::string expected;
};

// Names the case in test names and failures, the same in every build.
void PrintTo(const BindingCase& c, std::ostream* os) { *os << testing::PrintToString(c.input); }

class BindingNormalizeTest : public testing::TestWithParam<BindingCase> {};

TEST_P(BindingNormalizeTest, BecomesCanonical) {
  Settings s{"https://voice.example.org", GetParam().input};
  s.normalize();
  EXPECT_EQ(s.ptt_binding, GetParam().expected);
  EXPECT_EQ(s.base_url, "https://voice.example.org");
}

INSTANTIATE_TEST_SUITE_P(Bindings, BindingNormalizeTest,
                         testing::Values(BindingCase{"key:F8", "key:F8"}, BindingCase{"key:control", "key:Ctrl"},
                                         BindingCase{" Mouse : 2 ", "mouse:2"}, BindingCase{"mouse:LEFT", "mouse:left"},
                                         BindingCase{"garbage", "mouse:1"}, BindingCase{"", "mouse:1"},
                                         BindingCase{"key:a:b", "mouse:1"}));

}  // namespace
