/*
 * Checks the rule that reduces a path stored in a zip to a bare file name, then runs a real
 * extraction that depends on it. The rule has three outcomes: a name, an empty name for a path
 * that stays inside but ends in nothing usable, and no value for a path that is not enclosed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "file_bytes.hpp"
#include "temp_folder.hpp"
#include "update/enclosed_name.hpp"
#include "update/zip_extract.hpp"
#include "zip_builder.hpp"

namespace {

struct NameCase {
  std::string stored;
  std::optional<std::string> file_name;  // nullopt: not enclosed, skipped
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NameCase.
void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.stored << '"'; }

class EnclosedFileName : public testing::TestWithParam<NameCase> {};

TEST_P(EnclosedFileName, LastComponentOfEnclosedPathsOnly) {
  EXPECT_EQ(update::enclosed_file_name(GetParam().stored), GetParam().file_name) << GetParam().stored;
}

// What counts is whether the path ever climbs above its start. "a/../b" goes down, up and down
// again, and gives "b"; "a/../../b" goes one level above and gives no value. Backslashes separate
// components as slashes do, and a colon rules the path out in any component, not just the first. A
// last component that is not valid UTF-8 gives an empty name.
INSTANTIATE_TEST_SUITE_P(
    Table, EnclosedFileName,
    testing::Values(NameCase{"nuvra-parlora", "nuvra-parlora"}, NameCase{"bin/nuvra-parlora", "nuvra-parlora"},
                    NameCase{"a\\b\\c.dll", "c.dll"}, NameCase{"./x", "x"}, NameCase{"a/./b/", "b"},
                    NameCase{"a/../b", "b"}, NameCase{"a//b", "b"}, NameCase{"dir/", "dir"},
                    NameCase{"../nuvra-parlora", std::nullopt}, NameCase{"a/../../b", std::nullopt},
                    NameCase{"..\\x", std::nullopt}, NameCase{"/etc/passwd", std::nullopt},
                    NameCase{"\\server\\share\\x", std::nullopt}, NameCase{"C:\\x\\y", std::nullopt},
                    NameCase{"c:x", std::nullopt}, NameCase{"a/C:x", std::nullopt}, NameCase{"bin/C:\\x", std::nullopt},
                    NameCase{"Nuvra_Parlora.exe:stream", std::nullopt}, NameCase{std::string("a\0b", 3), std::nullopt},
                    NameCase{"a/..", ""}, NameCase{"", ""}, NameCase{".", ""}, NameCase{"dir/\xff\xfe", ""},
                    NameCase{"dir/\xc0\xaf", ""}, NameCase{"\xc3\xa9t\xc3\xa9.txt", "\xc3\xa9t\xc3\xa9.txt"}));

}  // namespace

// Entries the rule gives no file name never reach the staging folder, even
// when a listed name is empty: staging / "" is the folder itself, and it
// must survive the extraction.
TEST(ExtractZip, EntriesWithoutAFileNameLeaveTheStagingFolderAlone) {
  test_support::TempFolder dir;
  const std::filesystem::path staging = dir.path() / "staging";
  std::filesystem::create_directory(staging);
  update_test::write_zip(dir.path() / "u.zip", {{"a/..", ""}, {"bin/x", "1"}});
  // The listed names include "", so "a/.." would find a match if names were compared without first
  // ruling out the empty one.
  auto extracted = update::extract_zip(dir.path() / "u.zip", staging, {{"", std::string(64, '0'), 0},
                                                                       {"x", std::string(64, '0'), 1}});
  // An entry that is passed over does not make the extraction fail.
  EXPECT_TRUE(extracted) << extracted.error().message;
  ASSERT_TRUE(std::filesystem::is_directory(staging));
  EXPECT_EQ(test_support::read_bytes(staging / "x"), "1");
}
