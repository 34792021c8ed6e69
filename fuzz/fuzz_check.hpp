#pragma once
// A broken property stops the fuzzer with the message, so it keeps the input
// that broke it as a crash file.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void property_broken(std::string_view what) {
  std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

inline void check(bool holds, std::string_view what) {
  if (!holds) property_broken(what);
}

}  // namespace fuzz
