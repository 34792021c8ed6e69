#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/native_handle.hpp"
#include "platform/result.hpp"

namespace platform {

// Opens an http(s) URL in the user's default browser and returns at once.
// An opener that cannot be started is the error; one that fails later is
// reported on standard error when it ends.
Result<> open_in_browser(const std::string& url);

std::uint32_t current_process_id();

// The full path of the file this program runs from, as it is now. When the
// file was replaced on disk while the program ran (a package upgrade), that
// is the file now at the program's path; when it was deleted, an error that
// says so.
Result<std::filesystem::path> current_executable_path();

// The user's temp folder (GetTempPath2W on Windows; $TMPDIR or /tmp on
// POSIX, where it is shared by all users: put files there only inside a
// create_private_folder of file.hpp).
std::filesystem::path temp_directory();

// Starts a program detached from this process, without a console or
// terminal, standard handles inherited. Does not wait for it.
Result<> spawn_detached(const std::vector<std::string>& argv);

// The value of the environment variable `name` (UTF-8 on Windows), which
// is then removed from this process's environment so that nothing it starts
// later inherits it; nullopt when it is not set. Call it before other
// threads read the environment.
std::optional<std::string> take_environment_variable(const std::string& name);

// Session-wide single-instance lock.
class InstanceLock {
 public:
  enum class Outcome { Acquired, AlreadyRunning, Unavailable };
  // `name` is the Windows-style mutex name ("Local\\...").
  static InstanceLock acquire(const std::string& name);
  Outcome outcome() const { return outcome_; }
  InstanceLock(InstanceLock&&) noexcept;
  InstanceLock& operator=(InstanceLock&&) noexcept;
  ~InstanceLock();  // the lock itself is held until the process ends

 private:
  InstanceLock() = default;
  Outcome outcome_ = Outcome::Unavailable;
  NativeHandle handle_;  // of the held lock
};

// Restores and focuses the top-level window with this title in the session,
// even when it is hidden (the second instance's view of the first one).
// `lock_name` names the instance lock of the program that owns the window.
// False when no such window could be reached.
bool restore_window_by_title(const std::string& lock_name, const std::string& title);

}  // namespace platform
