/*
 * Listens on a Unix socket beside each instance lock and answers requests to bring a window
 * forward. Each listener has a detached thread that takes clients one after another. A requested
 * title goes from there to the main thread through the posted hook, and the result comes back
 * through a shared Answer. The hooks live in one process-wide object that is filled before the
 * first listener thread starts, as those threads read it without a lock.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "../instance_paths.hpp"
#include "unix_socket_line.hpp"
#include "window_forwarding.hpp"

namespace platform::posix {
namespace {

// Bounds each recv and send: clients are served one at a time, so a silent one holds up those
// behind it.
constexpr std::chrono::milliseconds kClientTimeLimit{2000};
constexpr std::chrono::milliseconds kMainThreadAnswerLimit{5000};
constexpr std::size_t kMaxRequest = 64 * 1024;

WindowForwarding& forwarding() {
  static WindowForwarding hooks;
  return hooks;
}

// Held through a shared_ptr by both the waiting listener thread and the posted task, so it lasts
// until the later of the two is finished. The mutex guards done and restored.
struct Answer {
  std::mutex mutex;
  std::condition_variable ready;
  bool done = false;
  bool restored = false;
};

// The main loop may be busy or not yet running; the caller gets "false"
// rather than waiting forever.
bool restore_on_main_thread(const std::string& title) {
  auto answer = std::make_shared<Answer>();
  const WindowForwarding& hooks = forwarding();
  // The task keeps its own copies because it may run after the wait below has given up. The window
  // then still comes forward, although the client was told false.
  hooks.post_to_main_thread([answer, title, bring_forward = hooks.bring_forward_window_titled] {
    // Called without the mutex: wait_for must take it again to return, so a slow window call under
    // the lock would stretch the time limit.
    bool restored = bring_forward(title);
    {
      std::lock_guard lock(answer->mutex);
      answer->done = true;
      answer->restored = restored;
    }
    answer->ready.notify_all();
  });
  std::unique_lock lock(answer->mutex);
  // The predicate also covers a task that finished before the wait began, and spurious wakeups.
  answer->ready.wait_for(lock, kMainThreadAnswerLimit, [&] { return answer->done; });
  return answer->done && answer->restored;
}

void serve_client(int client) {
  limit_socket_time(client, kClientTimeLimit);
  ucred peer{};
  socklen_t length = sizeof peer;
  // The socket's mode already keeps others out; this also covers a folder
  // with looser rights.
  if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid()) return;
  auto line = read_line(client, kMaxRequest);
  if (!line) return;
  // With exceptions off, malformed JSON gives a discarded value, which is not an object, so the
  // client is still answered with false.
  auto request = nlohmann::json::parse(*line, nullptr, false);
  bool restored = false;
  if (request.is_object() && request.contains("restore") && request["restore"].is_string()) {
    restored = restore_on_main_thread(request["restore"].get<std::string>());
  }
  write_all(client, nlohmann::json{{"restored", restored}}.dump() + "\n");
}

void accept_loop(int listener) {
  while (true) {
    int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // When descriptors run out the connection stays queued, and without a pause accept4 would
      // fail again at once in a busy loop.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // e.g. out of descriptors
      continue;
    }
    serve_client(client);
    close(client);
  }
}

bool listen_beside(const std::string& lock_name) {
  auto path = posix::instance_socket_path(lock_name);
  if (!path) {
    std::cerr << "window forwarding unavailable: " << path.error().message << "\n";
    return false;
  }
  auto address = unix_socket_address(*path);
  if (!address) {
    std::cerr << "window forwarding unavailable: " << address.error().message << "\n";
    return false;
  }
  const std::string text = path->string();
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return false;
  // Holding the lock means any socket left there belongs to a dead instance.
  unlink(text.c_str());
  // bind creates the socket file with rights that depend on the umask; chmod narrows them before
  // listen lets the first client connect.
  if (bind(listener, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      chmod(text.c_str(), 0600) != 0 || listen(listener, 8) != 0) {
    std::cerr << "window forwarding unavailable: cannot listen on '" << text << "': " << std::strerror(errno)
              << "\n";
    close(listener);
    return false;
  }
  // From here the thread owns the listener and keeps it until the process ends.
  std::thread(accept_loop, listener).detach();
  return true;
}

}  // namespace

void serve_window_forwarding(WindowForwarding hooks) {
  static std::mutex mutex;
  static std::set<std::string> served;
  std::lock_guard lock(mutex);
  // One backend per process: the first hooks stay.
  if (!forwarding().post_to_main_thread) forwarding() = std::move(hooks);
  for (const std::string& name : posix::held_instance_locks()) {
    if (served.contains(name)) continue;
    // A name is recorded only once its listener runs, so a later call tries a failed one again.
    if (listen_beside(name)) served.insert(name);
  }
}

}  // namespace platform::posix
