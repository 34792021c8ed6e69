#pragma once
// Where the single-instance lock of a given name lives, and which locks this
// process holds. Shared by the Linux backends.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace platform::posix {

// The folder that holds instance locks and their sockets: $XDG_RUNTIME_DIR,
// or a private per-user folder in the temp directory (created on demand,
// refused when someone else owns it).
Result<std::filesystem::path> instance_directory();

// "Local\\Foo Bar" -> "Local_Foo_Bar": a file name made from a mutex name.
std::string instance_file_stem(const std::string& lock_name);

Result<std::filesystem::path> instance_lock_path(const std::string& lock_name);
// The Unix socket beside the lock, through which a second instance asks the
// first one to bring its window forward.
Result<std::filesystem::path> instance_socket_path(const std::string& lock_name);

// Names of the instance locks this process has acquired, in order.
std::vector<std::string> held_instance_locks();

}  // namespace platform::posix
