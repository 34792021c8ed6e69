/*
 * Implements file access over POSIX descriptors: the two functions at the end open a file, and the
 * File they return owns the descriptor until it is closed. Failures carry the system's text for
 * errno. Reads and writes interrupted by a signal are repeated.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/file.hpp"

namespace platform {
namespace {

std::unexpected<Error> os_error(int err) { return failure(std::system_category().message(err)); }

int fd_of(NativeHandle native) { return static_cast<int>(native.value()); }

}  // namespace

Result<> File::write(std::string_view bytes) {
  if (!is_open()) return os_error(EBADF);
  // One ::write may take fewer bytes than offered, so the rest is offered again. After an error,
  // part of the data may already be in the file.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_of(native_), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<std::size_t> File::read(void* buffer, std::size_t size) {
  if (!is_open()) return os_error(EBADF);
  for (;;) {
    ssize_t n = ::read(fd_of(native_), buffer, size);
    // Fewer bytes than asked for is a normal result; 0 for a non-empty buffer means the end of the
    // file.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return os_error(errno);
  }
}

Result<> File::close() {
  if (!is_open()) return {};
  // Released first, so the File no longer refers to a descriptor number that the system may soon
  // give to another file.
  int fd = fd_of(native_.release());
  // The descriptor is gone even when close reports an error; never retry it.
  if (::close(fd) != 0 && errno != EINTR) return os_error(errno);
  return {};
}

Result<File> create_new_file(const std::filesystem::path& path) {
  // O_EXCL refuses every existing name, a link included; O_NOFOLLOW says so twice.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return os_error(errno);
  return File(NativeHandle::of(fd));
}

Result<File> open_file_for_reading(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  return File(NativeHandle::of(fd));
}

}  // namespace platform
