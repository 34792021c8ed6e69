#include <iostream>
#include <string_view>
#include <vector>

#include "lib/command_line.hpp"
#include "lib/run.hpp"

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (auto status = lib::answer_command_line(args, std::cout, std::cerr)) return *status;
  return lib::run();
}
