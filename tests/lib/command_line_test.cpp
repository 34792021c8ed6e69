#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nuvra/build_config.hpp>

#include "lib/command_line.hpp"

namespace {

struct CommandLineCase {
  const char* name;
  std::vector<std::string_view> args;
  std::optional<int> status;
  std::string output;
  std::string errors = {};
};

void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.name; }

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

const std::string kUsageStart = "Usage: nuvra-parlora [-h | --help | -v | --version]\n";
const std::string kVersionLine = std::string("Nuvra Parlora ") + nuvra::build::kVersion + "\n";

// The usage is checked by its first line.
std::string first_line_of_usage(const std::string& text) {
  auto at = text.find("Usage: ");
  if (at == std::string::npos) return text;
  return text.substr(0, text.find('\n', at) + 1);
}

TEST_P(CommandLineTest, AnswersTheOptionsAndRefusesOthers) {
  const CommandLineCase& c = GetParam();
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(lib::answer_command_line(c.args, out, err), c.status);
  EXPECT_EQ(first_line_of_usage(out.str()), c.output);
  EXPECT_EQ(first_line_of_usage(err.str()), c.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    testing::Values(
        CommandLineCase{"none", {}, std::nullopt, ""},
        CommandLineCase{"version", {"--version"}, 0, kVersionLine},
        CommandLineCase{"short_version", {"-v"}, 0, kVersionLine},
        CommandLineCase{"help", {"--help"}, 0, kUsageStart},
        CommandLineCase{"short_help", {"-h"}, 0, kUsageStart},
        CommandLineCase{"first_option_wins", {"--help", "--version"}, 0, kUsageStart},
        CommandLineCase{"after_other_arguments", {"https://x.example", "--version"}, 0, kVersionLine},
        CommandLineCase{"unknown_option", {"--verbose"}, 2, "", "nuvra-parlora: unknown option '--verbose'\n" + kUsageStart},
        CommandLineCase{"wrong_case", {"--Version"}, 2, "", "nuvra-parlora: unknown option '--Version'\n" + kUsageStart},
        CommandLineCase{"option_with_value", {"--version=1"}, 2, "", "nuvra-parlora: unknown option '--version=1'\n" + kUsageStart},
        CommandLineCase{"lone_dash", {"-"}, 2, "", "nuvra-parlora: unknown option '-'\n" + kUsageStart},
        CommandLineCase{"unknown_before_version", {"-x", "--version"}, 2, "", "nuvra-parlora: unknown option '-x'\n" + kUsageStart},
        // Words that are no options are ignored: the program starts as usual.
        CommandLineCase{"other_arguments", {"help", "", "https://x.example"}, std::nullopt, ""}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

}  // namespace
