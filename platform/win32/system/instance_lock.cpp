#include <windows.h>

#include <utility>

#include "platform/system.hpp"
#include "support/wide_text.hpp"

namespace platform {

// A named mutex in the session namespace: "Local\..." is per logon session,
// so other users and other sessions run their own instance. The handle is
// never closed while the process runs; the system releases it at exit.
InstanceLock InstanceLock::acquire(const std::string& name) {
  InstanceLock lock;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, win32::to_wide(name).c_str());
  if (!mutex) return lock;  // Unavailable: run without the protection
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    lock.outcome_ = Outcome::AlreadyRunning;
    return lock;
  }
  lock.outcome_ = Outcome::Acquired;
  lock.handle_ = NativeHandle::of(mutex);
  return lock;
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : outcome_(other.outcome_), handle_(other.handle_.release()) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  outcome_ = other.outcome_;
  handle_ = other.handle_.release();
  return *this;
}

InstanceLock::~InstanceLock() = default;

}  // namespace platform
