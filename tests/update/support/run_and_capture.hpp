/*
 * Runs a command through popen and collects what it prints in reads of up to 4096 bytes until end
 * of file; the exit status does not reach the caller.
 */
#pragma once
// The standard output of a shell command.
#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace update_test {

inline std::string run_and_capture(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("popen failed: " + command);
  std::string out;
  std::array<char, 4096> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  pclose(pipe);
  return out;
}

}  // namespace update_test
