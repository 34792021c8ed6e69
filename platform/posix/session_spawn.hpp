#pragma once
// Starting programs apart from this process: their own session (no
// controlling terminal), standard input from /dev/null, no shell involved.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace platform::posix {

// Where the child's standard output and error go.
enum class ChildOutput {
  // /dev/null: what the child prints (a browser opener's complaint quoting
  // the address it was given, say) never reaches our diagnostics.
  Discarded,
  // Our own standard output and error.
  Inherited,
};

// Searches PATH for argv[0]. An error when the program cannot be started.
Result<pid_t> spawn_in_new_session(const std::vector<std::string>& argv,
                                   ChildOutput output = ChildOutput::Discarded);

// Reaps the child whenever it ends, without waiting for it here, and then
// calls `ended` (if given) with its wait status, on a thread of its own.
void reap_in_background(pid_t child, std::function<void(int status)> ended = {});

// Starts the program in a session of its own, with our standard output and
// error, and never waits for it.
Result<> spawn_detached_process(const std::vector<std::string>& argv);

}  // namespace platform::posix
