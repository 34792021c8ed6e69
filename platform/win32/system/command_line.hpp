#pragma once
// One Windows command line from an argument list, quoted so that the C
// runtime's (CommandLineToArgvW's) parsing gives the same list back.
// https://learn.microsoft.com/cpp/c-language/parsing-c-command-line-arguments
#include <string>
#include <vector>

namespace platform::win32 {

std::wstring command_line(const std::vector<std::wstring>& argv);

}  // namespace platform::win32
