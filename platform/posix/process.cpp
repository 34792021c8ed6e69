#include <unistd.h>

#include <system_error>

#include "platform/system.hpp"

namespace platform {

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(getpid()); }

Result<std::filesystem::path> current_executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return failure("cannot resolve /proc/self/exe: " + ec.message());
  return path;
}

std::filesystem::path temp_directory() {
  std::error_code ec;
  auto dir = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : dir;
}

}  // namespace platform
