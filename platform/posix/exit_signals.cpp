/*
 * Turns exit signals into a call of a replaceable function outside the signal handler. The handler
 * sends the signal's number as one byte through a pipe; a detached watcher thread reads it and
 * calls the function set last. Pipe and thread are created once, before the handler is installed,
 * so the handler has a pipe to write to.
 */
#include "exit_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <mutex>
#include <thread>

namespace platform::posix {
namespace {

constexpr int kExitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Never destroyed: the watcher thread outlives main.
std::mutex& request_mutex = *new std::mutex;
std::function<void(int)>& requester = *new std::function<void(int)>;
int wake_pipe[2] = {-1, -1};

void restore_default_actions() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal : kExitSignals) sigaction(signal, &action, nullptr);
}

// Only what is safe in a signal handler: one write and sigaction.
void on_signal(int signal) {
  // The interrupted code may be about to read errno, which the calls below can change.
  int saved_errno = errno;
  restore_default_actions();
  unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] ssize_t written = write(wake_pipe[1], &number, 1);
  errno = saved_errno;
}

void watch() {
  for (;;) {
    unsigned char number = 0;
    ssize_t got = read(wake_pipe[0], &number, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1) return;
    std::function<void(int)> request;
    {
      std::lock_guard lock(request_mutex);
      // Copied so that the call runs without the lock; a function that itself calls
      // request_exit_on_signals would otherwise deadlock.
      request = requester;
    }
    if (request) request(number);
  }
}

bool start_watcher() {
  if (pipe2(wake_pipe, O_CLOEXEC) != 0) {
    std::cerr << "cannot watch for exit signals: no pipe\n";
    return false;
  }
  // A thread that cannot be started throws, and the program stops.
  std::thread(watch).detach();
  return true;
}

void catch_exit_signals() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // While the handler runs, the other exit signals wait too, and then meet the default action it
  // has restored.
  for (int signal : kExitSignals) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;
  for (int signal : kExitSignals) sigaction(signal, &action, nullptr);
}

}  // namespace

void request_exit_on_signals(std::function<void(int signal)> request_exit) {
  // The result is kept, so after a failed pipe later calls do not try again and leave the default
  // actions in place.
  static const bool watching = start_watcher();
  // Tested here because request_exit is moved from below.
  bool catching = watching && request_exit;
  {
    std::lock_guard lock(request_mutex);
    requester = std::move(request_exit);
  }
  if (catching) catch_exit_signals();
  else restore_default_actions();
}

}  // namespace platform::posix
