#pragma once
// A second launch asks the running instance to bring its window forward over
// a Unix socket beside the instance lock. Requests are one JSON line each way:
//   {"restore":"<window title>"}   ->   {"restored":true|false}

#include <functional>
#include <string>

namespace platform::posix {

// What the backend does for a request.
struct WindowForwarding {
  // Queues a task on the main thread, from any thread, without waiting.
  std::function<void(std::function<void()>)> post_to_main_thread;
  // Main thread: shows, unminimizes and activates the first window with
  // exactly this title, hidden ones included. False when there is none.
  std::function<bool(const std::string& title)> bring_forward_window_titled;
};

// Starts listening beside every instance lock this process holds and is not
// serving yet. Requests are carried out on the main thread.
void serve_window_forwarding(WindowForwarding hooks);

}  // namespace platform::posix
