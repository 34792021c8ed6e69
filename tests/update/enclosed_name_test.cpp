#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "update/enclosed_name.hpp"

namespace {

struct NameCase {
  std::string stored;
  std::optional<std::string> file_name;  // nullopt: not enclosed, skipped
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.stored << '"'; }

class EnclosedFileName : public testing::TestWithParam<NameCase> {};

TEST_P(EnclosedFileName, LastComponentOfEnclosedPathsOnly) {
  EXPECT_EQ(update::enclosed_file_name(GetParam().stored), GetParam().file_name) << GetParam().stored;
}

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
