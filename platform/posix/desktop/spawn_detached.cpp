/*
 * Hands the detached launch of a command line to the shared POSIX implementation.
 */
#include "../session_spawn.hpp"
#include "platform/system.hpp"

namespace platform {

Result<> spawn_detached(const std::vector<std::string>& argv) { return posix::spawn_detached_process(argv); }

}  // namespace platform
