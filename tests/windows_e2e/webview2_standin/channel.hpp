#pragma once
// The stand-in runtime's line to the test: one loopback TCP connection to
// the port the test names in NUVRA_TEST_WEBVIEW_PORT, one JSON object a
// line each way. Reports go out as they happen; the test's commands, and
// the completions the runtime owes the program, run on the thread that
// opened the channel (the program's main thread), from its message loop,
// as the real runtime calls its handlers.
#include <windows.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace standin {

class Channel {
 public:
  // The channel, connected on the first call; nullptr (with the reason in
  // `why`) when the test named no port or cannot be reached.
  static Channel* open(std::string& why);
  // The open channel (after open succeeded once), else nullptr.
  static Channel* current();

  // Any thread.
  void report(const nlohmann::json& message);
  // Runs `task` on the main thread later: never inside the caller's call.
  void post(std::function<void()> task);
  // What the test's commands do; main thread.
  void on_command(std::function<void(const nlohmann::json&)> handler) { handler_ = std::move(handler); }

 private:
  Channel() = default;
  void read_commands();
  void run_queued();
  static LRESULT CALLBACK procedure(HWND, UINT, WPARAM, LPARAM);

  unsigned long long socket_ = ~0ull;
  HWND window_ = nullptr;
  std::function<void(const nlohmann::json&)> handler_;
};

// Tells the test, once the channel is open.
inline void report(const nlohmann::json& message) {
  if (Channel* channel = Channel::current()) channel->report(message);
}

inline void post(std::function<void()> task) {
  if (Channel* channel = Channel::current()) channel->post(std::move(task));
}

}  // namespace standin
