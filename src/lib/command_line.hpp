#pragma once
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

namespace lib {

// The program takes no arguments of its own beyond what a Linux program is
// expected to answer: "--version" / "-v" print "Nuvra Parlora <version>",
// "--help" / "-h" a short usage, both on `out` with exit status 0 and no
// display needed. Any other argument that starts with "-" is a mistake: the
// usage goes to `err` and the status is 2. The first of these on the command
// line decides. Nothing (nullopt) when there is none: the program starts,
// ignoring other arguments.
std::optional<int> answer_command_line(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace lib
