#include "session_spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace platform::posix {

Result<pid_t> spawn_in_new_session(const std::vector<std::string>& argv, ChildOutput output) {
  if (argv.empty() || argv.front().empty()) return failure("no program to start");
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (output == ChildOutput::Discarded) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }
  // The child gets a clean signal state whatever this process blocks or ignores.
  sigset_t no_signals, default_signals;
  sigemptyset(&no_signals);
  sigemptyset(&default_signals);
  for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&default_signals, sig);
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t child = -1;
  // glibc reports a failed exec here, not as an exit status of the child.
  int rc = posix_spawnp(&child, args.front(), &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return failure("cannot start '" + argv.front() + "': " + std::strerror(rc));
  return child;
}

void reap_in_background(pid_t child, std::function<void(int status)> ended) {
  std::thread([child, ended = std::move(ended)] {
    int status = 0;
    pid_t done;
    while ((done = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (done == child && ended) ended(status);
  }).detach();
}

Result<> spawn_detached_process(const std::vector<std::string>& argv) {
  auto child = spawn_in_new_session(argv, ChildOutput::Inherited);
  if (!child) return std::unexpected(child.error());
  reap_in_background(*child);
  return {};
}

}  // namespace platform::posix
