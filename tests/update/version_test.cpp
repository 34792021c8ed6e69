#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "update/archive_name.hpp"
#include "update/version.hpp"

namespace {

struct Newer {
  std::string candidate;
  bool newer;
};

void PrintTo(const Newer& c, std::ostream* os) { *os << '"' << c.candidate << '"'; }

class IsNewerThanRunning : public testing::TestWithParam<Newer> {};

TEST_P(IsNewerThanRunning, Against0_19_0) {
  EXPECT_EQ(update::is_newer(GetParam().candidate, "0.19.0"), GetParam().newer) << GetParam().candidate;
}

INSTANTIATE_TEST_SUITE_P(
    Table, IsNewerThanRunning,
    testing::Values(Newer{"0.19.0", false}, Newer{"v0.19.0", false}, Newer{"VvV0.19.0", false}, Newer{"0.19", false},
                    Newer{"0.19.0.0", false}, Newer{" 0.19.0 ", false}, Newer{"0.19.1", true}, Newer{"0.20", true},
                    Newer{"1", true}, Newer{"0.19.0-rc.1", true}, Newer{"0.19.0-rc", false}, Newer{"0.18.99", false},
                    Newer{"0.99999999999999999999999.0", false}, Newer{"0.18446744073709551615", true},
                    Newer{"0.18446744073709551616", false}, Newer{"", false}, Newer{"x.y.z", false},
                    Newer{"0.19.", false}, Newer{"0.19.0.1", true}, Newer{"0.19.1beta", true}, Newer{"\t v1.0\n", true}));

TEST(IsNewer, ComparesBothWays) {
  EXPECT_TRUE(update::is_newer("2.0", "1.99.99"));
  EXPECT_FALSE(update::is_newer("1.99.99", "2.0"));
  EXPECT_FALSE(update::is_newer("1.0", "1.0.1"));
  EXPECT_TRUE(update::is_newer("1.0.1", "v1"));
}

TEST(ParseVersion, PartsAndDefaults) {
  using V = std::vector<std::uint64_t>;
  EXPECT_EQ(update::parse_version("v1.2.3"), (V{1, 2, 3}));
  EXPECT_EQ(update::parse_version("1..3."), (V{1, 0, 3, 0}));
  EXPECT_EQ(update::parse_version(""), (V{0}));
  EXPECT_EQ(update::parse_version("0.19.0-rc.1"), (V{0, 19, 0, 1}));
}

// is_newer reads a part beyond 64 bits as 0; the check refuses such a
// version instead of quietly never offering it.
TEST(VersionFits, OnlyPartsThatFitIn64Bits) {
  EXPECT_TRUE(update::version_fits("0.18446744073709551615"));
  EXPECT_TRUE(update::version_fits("v1.2.3-rc99999999999999999999"));  // digits after a non-digit are ignored
  EXPECT_TRUE(update::version_fits(""));
  EXPECT_FALSE(update::version_fits("0.18446744073709551616"));
  EXPECT_FALSE(update::version_fits("0.99999999999999999999999.0"));
  EXPECT_FALSE(update::version_fits("99999999999999999999999"));
}

TEST(ArchiveFileName, KeepsSafeCharactersAndReplacesTheRest) {
  EXPECT_EQ(update::archive_file_name("0.20.0-Beta.1"), "nuvra-voice-update-0.20.0-Beta.1.zip");
  EXPECT_EQ(update::archive_file_name("1.0 final/x"), "nuvra-voice-update-1.0_final_x.zip");
  EXPECT_EQ(update::archive_file_name("../..\\a"), "nuvra-voice-update-.._.._a.zip");
  // One underscore per character, whatever its encoded length.
  EXPECT_EQ(update::archive_file_name("1\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"), "nuvra-voice-update-1___.zip");
  EXPECT_EQ(update::archive_file_name(" v1 "), "nuvra-voice-update-_v1_.zip");
}

}  // namespace
