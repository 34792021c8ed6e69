/*
 * Creates a new folder with a random name for the current user alone, and checks it before handing
 * out its path.
 */
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/file.hpp"

namespace platform {

Result<std::filesystem::path> create_private_folder(const std::filesystem::path& parent, std::string_view prefix) {
  // mkdtemp replaces the six X in this very string, so afterwards pattern holds the real path,
  // such as "app-a1B2c3" for the prefix "app-".
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) {
    return failure("cannot create a private folder in '" + parent.string() + "': " +
                   std::system_category().message(errno));
  }
  // mkdtemp made it 0700 under an unguessable name; confirm nothing swapped
  // it before anything goes in.
  struct stat st {};
  // lstat, so that a link put in its place shows up as a link and fails the folder test.
  if (::lstat(pattern.c_str(), &st) != 0) {
    return failure("cannot inspect '" + pattern + "': " + std::system_category().message(errno));
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0) {
    return failure("'" + pattern + "' is not a private folder of this user");
  }
  return std::filesystem::path(pattern);
}

}  // namespace platform
