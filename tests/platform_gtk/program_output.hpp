#pragma once
// Runs a helper program of the tests (xdotool and the like).
#include <string>
#include <vector>

namespace gtk_test {

// Runs a program and returns its standard output (empty on failure).
std::string program_output(const std::vector<std::string>& argv);

}  // namespace gtk_test
