#include <stdlib.h>
#include <unistd.h>

#include <system_error>

#include "executable_path.hpp"
#include "platform/system.hpp"

namespace platform {

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(getpid()); }

Result<std::filesystem::path> current_executable_path() { return posix::executable_path_of("/proc/self/exe"); }

std::filesystem::path temp_directory() {
  std::error_code ec;
  auto dir = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : dir;
}

std::optional<std::string> take_environment_variable(const std::string& name) {
  const char* value = ::getenv(name.c_str());
  if (!value) return std::nullopt;
  std::string taken = value;
  ::unsetenv(name.c_str());
  return taken;
}

}  // namespace platform
