/*
 * Marks private folders as in use through flock and removes those that nobody holds. A FolderHold
 * keeps a descriptor with a shared lock, which the kernel drops when the descriptor closes, even
 * after a crash. The removal asks for an exclusive lock, which it gets only when no hold is left.
 * These locks are advisory, so they protect a folder only from code that asks for them as well.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <system_error>

#include "platform/file.hpp"

namespace platform {
namespace {

int open_folder(const std::filesystem::path& folder) {
  // O_NOFOLLOW refuses a link in the last part of the path. O_CLOEXEC keeps a started program from
  // inheriting the descriptor, which would keep the lock alive.
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// mkdtemp's six random characters, as create_private_folder asks for them.
bool made_with_prefix(std::string_view name, std::string_view prefix) {
  constexpr std::size_t kRandomPart = 6;
  // With the prefix "app-", the name "app-a1B2c3" matches, while "app-a1B2" and "app-old-a1B2c3"
  // do not.
  if (name.size() != prefix.size() + kRandomPart || !name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size())) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

// The source is marked closed so that only one of the two objects closes the descriptor.
FolderHold::FolderHold(FolderHold&& other) noexcept : native_(other.native_) { other.native_ = kClosed; }

FolderHold& FolderHold::operator=(FolderHold&& other) noexcept {
  if (this != &other) {
    if (native_ != kClosed) ::close(static_cast<int>(native_));
    native_ = other.native_;
    other.native_ = kClosed;
  }
  return *this;
}

FolderHold::~FolderHold() {
  if (native_ != kClosed) ::close(static_cast<int>(native_));
}

Result<FolderHold> hold_folder(const std::filesystem::path& folder) {
  int fd = open_folder(folder);
  if (fd < 0) return failure("cannot open '" + folder.string() + "': " + std::system_category().message(errno));
  if (::flock(fd, LOCK_SH) != 0) {
    // Saved because ::close may change errno.
    int err = errno;
    ::close(fd);
    return failure("cannot hold '" + folder.string() + "': " + std::system_category().message(err));
  }
  return FolderHold(fd);
}

std::vector<std::filesystem::path> remove_unheld_private_folders(const std::filesystem::path& parent,
                                                                 std::string_view prefix) {
  std::vector<std::filesystem::path> removed;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path folder = it->path();
    if (!made_with_prefix(folder.filename().string(), prefix)) continue;
    struct stat st {};
    // lstat looks at a link itself rather than its target, so links are passed over, as are
    // folders of other users.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    int fd = open_folder(folder);
    if (fd < 0) continue;
    // Held for the removal, so a holder that comes late finds the folder gone
    // rather than half emptied.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Kept apart from ec, which steers the loop: a folder that cannot be removed must not stop
      // the search.
      std::error_code removal;
      std::filesystem::remove_all(folder, removal);
      if (!removal) removed.push_back(folder);
    }
    ::close(fd);
  }
  return removed;
}

}  // namespace platform
