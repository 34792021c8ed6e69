#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

#include "instance_paths.hpp"
#include "platform/system.hpp"

namespace platform {
namespace {

std::mutex held_mutex;
std::vector<std::string> held_names;

}  // namespace

// flock works per open file description, so a second acquisition in the same
// process conflicts just as one from another process does.
InstanceLock InstanceLock::acquire(const std::string& name) {
  InstanceLock lock;
  auto path = posix::instance_lock_path(name);
  if (!path) return lock;  // Unavailable
  int fd = open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return lock;
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    lock.outcome_ = errno == EWOULDBLOCK ? Outcome::AlreadyRunning : Outcome::Unavailable;
    close(fd);
    return lock;
  }
  lock.outcome_ = Outcome::Acquired;
  lock.handle_ = NativeHandle::of(fd);
  std::lock_guard guard(held_mutex);
  held_names.push_back(name);
  return lock;
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : outcome_(other.outcome_), handle_(other.handle_.release()) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  outcome_ = other.outcome_;
  handle_ = other.handle_.release();
  return *this;
}

// The descriptor stays open on purpose: the kernel drops the lock when the
// process ends, like the session mutex it stands for.
InstanceLock::~InstanceLock() = default;

namespace posix {

std::vector<std::string> held_instance_locks() {
  std::lock_guard guard(held_mutex);
  return held_names;
}

}  // namespace posix
}  // namespace platform
