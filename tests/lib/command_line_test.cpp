#include <gtest/gtest.h>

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
  // The usage is checked by its first line only.
  bool only_start = false;
};

void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.name; }

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, AnswersOnlyTheTwoOptions) {
  const CommandLineCase& c = GetParam();
  std::ostringstream out;
  EXPECT_EQ(lib::answer_command_line(c.args, out), c.status);
  if (c.only_start) {
    EXPECT_TRUE(out.str().starts_with(c.output)) << out.str();
  } else {
    EXPECT_EQ(out.str(), c.output);
  }
}

const std::string kUsageStart = "Usage: nuvra-parlora [--help | --version]\n";
const std::string kVersionLine = std::string("Nuvra Parlora ") + nuvra::build::VERSION + "\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    testing::Values(
        CommandLineCase{"none", {}, std::nullopt, ""},
        CommandLineCase{"version", {"--version"}, 0, kVersionLine},
        CommandLineCase{"help", {"--help"}, 0, kUsageStart, true},
        CommandLineCase{"first_option_wins", {"--help", "--version"}, 0, kUsageStart, true},
        CommandLineCase{"after_other_arguments", {"https://x.example", "--version"}, 0, kVersionLine},
        // Everything else is ignored: the program starts as usual.
        CommandLineCase{"other_arguments", {"-v", "--Version", "--version=1", "-h", "help", ""}, std::nullopt, ""}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

}  // namespace
