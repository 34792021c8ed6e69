#include "xdg_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform::posix {
namespace {

Result<std::filesystem::path> home_directory() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::filesystem::path(home);
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/') {
    return std::filesystem::path(entry->pw_dir);
  }
  return failure("cannot determine the home folder: HOME is not set");
}

// Relative values are invalid by the convention and are ignored.
Result<std::filesystem::path> base_folder(const char* variable, const char* fallback_below_home) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return std::filesystem::path(value);
  auto home = home_directory();
  if (!home) return home;
  return *home / fallback_below_home;
}

}  // namespace

Result<std::filesystem::path> xdg_config_home() { return base_folder("XDG_CONFIG_HOME", ".config"); }
Result<std::filesystem::path> xdg_data_home() { return base_folder("XDG_DATA_HOME", ".local/share"); }
Result<std::filesystem::path> xdg_cache_home() { return base_folder("XDG_CACHE_HOME", ".cache"); }

Result<std::filesystem::path> app_folder(const Result<std::filesystem::path>& base,
                                         const std::string& identifier) {
  if (!base) return base;
  if (identifier.empty() || identifier == "." || identifier == ".." ||
      identifier.find('/') != std::string::npos || identifier.find('\0') != std::string::npos) {
    return failure("application identifier '" + identifier + "' is not a valid folder name");
  }
  return *base / identifier;
}

}  // namespace platform::posix
