#pragma once
// Where the single-instance lock of a given name lives, and which locks this
// process holds. Shared by the Linux backends.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace platform::posix {

// The folder that holds instance locks and their sockets: $XDG_RUNTIME_DIR
// when it is a folder of this user with no access for group or others,
// or a private per-user folder in the temp directory (created on demand,
// refused when someone else owns it).
Result<std::filesystem::path> instance_directory();

// The session this process belongs to, as a file-name part: the X display
// it runs on ("display-0" for ":0", ":0.1" and "unix:0"; the host name
// comes first for a display elsewhere), else the Wayland display, else
// "no-display". Every session of a user shares XDG_RUNTIME_DIR, so the
// session has to be part of each lock's name.
std::string instance_session_name();

// "Local\\Foo Bar" -> "Local_Foo_Bar@display-0": a file name made from a
// mutex name and the session.
std::string instance_file_stem(const std::string& lock_name);

Result<std::filesystem::path> instance_lock_path(const std::string& lock_name);
// The Unix socket beside the lock, through which a second instance asks the
// first one to bring its window forward.
Result<std::filesystem::path> instance_socket_path(const std::string& lock_name);

// Names of the instance locks this process has acquired, in order.
std::vector<std::string> held_instance_locks();

}  // namespace platform::posix
