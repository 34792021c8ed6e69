#include "instance_paths.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/system.hpp"

namespace platform::posix {
namespace {

Result<std::filesystem::path> private_temp_folder() {
  const uid_t uid = getuid();
  std::filesystem::path dir = temp_directory() / ("nuvra-instance-" + std::to_string(uid));
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return failure("cannot create '" + dir.string() + "': " + std::strerror(errno));
  }
  struct stat st{};
  if (lstat(dir.c_str(), &st) != 0) {
    return failure("cannot inspect '" + dir.string() + "': " + std::strerror(errno));
  }
  if (!S_ISDIR(st.st_mode)) return failure("'" + dir.string() + "' is not a folder");
  // Someone else could read or replace our lock and socket there.
  if (st.st_uid != uid) return failure("'" + dir.string() + "' belongs to another user");
  if ((st.st_mode & 0077) != 0 && chmod(dir.c_str(), 0700) != 0) {
    return failure("cannot restrict '" + dir.string() + "': " + std::strerror(errno));
  }
  return dir;
}

}  // namespace

Result<std::filesystem::path> instance_directory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    struct stat st{};
    // Ours alone: what goes there (the lock, the socket, the web process
    // extension) must be out of other users' reach.
    if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0077) == 0) {
      return std::filesystem::path(runtime);
    }
  }
  return private_temp_folder();
}

namespace {

bool is_plain_name_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
}

// Keeps letters, digits and dots and writes every other byte as "_XX", so
// that different texts stay different names and "-" and "@" stay free as
// separators.
std::string escaped_name_part(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (is_plain_name_char(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out += {'_', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out;
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "[host]:number[.screen]"; the screen does not change the display, and
// "unix" is the spelled-out local host.
std::string x_display_name(std::string_view display) {
  const std::size_t colon = display.rfind(':');
  if (colon != std::string_view::npos) {
    std::string_view host = display.substr(0, colon);
    std::string_view number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (all_digits(number)) {
      if (host == "unix") host = {};
      return "display-" + (host.empty() ? std::string() : escaped_name_part(host) + "-") + std::string(number);
    }
  }
  return "display-" + escaped_name_part(display);
}

}  // namespace

std::string instance_session_name() {
  const char* x_display = std::getenv("DISPLAY");
  if (x_display && x_display[0] != '\0') return x_display_name(x_display);
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland && wayland[0] != '\0') return "wayland-" + escaped_name_part(wayland);
  return "no-display";
}

std::string instance_file_stem(const std::string& lock_name) {
  std::string stem;
  stem.reserve(lock_name.size());
  for (unsigned char c : lock_name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.';
    stem.push_back(plain ? static_cast<char>(c) : '_');
  }
  // Never "", "." or "..": those would name the folder itself or its parent.
  if (stem.empty() || stem.front() == '.') stem.insert(stem.begin(), '_');
  return stem + "@" + instance_session_name();
}

Result<std::filesystem::path> instance_lock_path(const std::string& lock_name) {
  auto dir = instance_directory();
  if (!dir) return std::unexpected(dir.error());
  return *dir / (instance_file_stem(lock_name) + ".lock");
}

Result<std::filesystem::path> instance_socket_path(const std::string& lock_name) {
  auto dir = instance_directory();
  if (!dir) return std::unexpected(dir.error());
  return *dir / (instance_file_stem(lock_name) + ".sock");
}

}  // namespace platform::posix
