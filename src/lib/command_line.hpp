#pragma once
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

namespace lib {

// The two options a Linux program is expected to answer: "--version" prints
// "Nuvra Parlora <version>", "--help" a short usage; both give exit status 0
// and need no display. The first of them on the command line wins. Nothing
// (nullopt) for any other arguments: the program ignores them and starts.
std::optional<int> answer_command_line(std::span<const std::string_view> args, std::ostream& out);

}  // namespace lib
