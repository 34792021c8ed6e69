#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/file.hpp"

namespace platform {

Result<> check_can_replace(const std::filesystem::path& file) {
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  // The effective user decides, as it does for the rename itself; this also
  // reports a read-only file system (EROFS).
  if (::euidaccess(folder.c_str(), W_OK | X_OK) != 0) return failure(std::system_category().message(errno));

  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0) return failure(std::system_category().message(errno));
  if (dir.st_mode & S_ISVTX) {
    // In a sticky folder only the owner of the file or of the folder may
    // rename the file away (root aside).
    struct stat own {};
    if (::lstat(file.c_str(), &own) != 0) {
      if (errno != ENOENT) return failure(std::system_category().message(errno));
    } else if (::geteuid() != 0 && own.st_uid != ::geteuid() && dir.st_uid != ::geteuid()) {
      return failure(std::system_category().message(EPERM));
    }
  }
  return {};
}

}  // namespace platform
