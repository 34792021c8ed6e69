#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "platform/file.hpp"

namespace platform {
namespace {

std::unexpected<Error> os_error(int err) { return failure(std::system_category().message(err)); }

// Read-only in the Windows sense: nobody may write it. Root ignores the mode
// bits, so they are read here instead of relying on the kernel refusing.
int check_writable(const std::filesystem::path& path, const struct stat& st) {
  if (access(path.c_str(), W_OK) != 0) return errno;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
  return 0;
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::atomic<unsigned> temp_counter{0};

}  // namespace

Result<> replace_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path target = path;
  // Replace what a symbolic link points at, not the link.
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    auto resolved = std::filesystem::weakly_canonical(path, ec);
    if (!ec) target = resolved;
  }

  struct stat existing {};
  bool exists = ::stat(target.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) return os_error(errno);
  if (exists) {
    if (S_ISDIR(existing.st_mode)) return os_error(EISDIR);
    if (int err = check_writable(target, existing)) return os_error(err);
  }

  // Unique per process and call; O_EXCL never reuses a leftover of a crash.
  int fd = -1;
  std::filesystem::path temp;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = target;
    temp += "." + std::to_string(::getpid()) + "." + std::to_string(temp_counter++) + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) return os_error(errno);
  }

  int err = 0;
  if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0) err = errno;
  if (!err) err = write_all(fd, bytes);
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(temp.c_str());
    return os_error(err);
  }

  // Make the rename itself durable; a folder that cannot be synced still
  // holds the new file.
  int dir = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(),
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace platform
