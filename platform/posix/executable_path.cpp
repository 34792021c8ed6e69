/*
 * Finds the path of a running program by comparing the name its /proc link shows with the file the
 * link leads to. A path is returned only when a file exists there; otherwise the caller gets an
 * error.
 */
#include "executable_path.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

namespace platform::posix {
namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

// Inode numbers are unique only within one device, so both values have to match.
bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

Result<std::filesystem::path> executable_path_of(const std::filesystem::path& proc_exe_link) {
  std::error_code ec;
  std::filesystem::path shown = std::filesystem::read_symlink(proc_exe_link, ec);
  if (ec) return failure("cannot resolve " + proc_exe_link.string() + ": " + ec.message());

  // stat through the /proc link reaches the running file even once it is unlinked.
  struct stat running {};
  if (::stat(proc_exe_link.c_str(), &running) != 0) {
    return failure("cannot inspect " + proc_exe_link.string() + ": " + std::system_category().message(errno));
  }
  struct stat named {};
  if (::stat(shown.c_str(), &named) == 0 && same_file(named, running)) return shown;

  const std::string& text = shown.native();
  if (text.ends_with(kDeletedSuffix)) {
    std::filesystem::path stripped = text.substr(0, text.size() - kDeletedSuffix.size());
    // "/usr/bin/app (deleted)" is tried as "/usr/bin/app". The file there is the replacement, not
    // the one running, so its identity is not compared; being a regular file is enough.
    if (::stat(stripped.c_str(), &named) == 0 && S_ISREG(named.st_mode)) return stripped;
    return failure("the running program's file '" + stripped.string() + "' was deleted");
  }
  return failure("the running program's file '" + shown.string() + "' cannot be found");
}

}  // namespace platform::posix
