// Before <windows.h>, which channel.hpp includes.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "channel.hpp"

#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace standin {
namespace {

// The message carries no data. It only wakes the window; the work itself waits in `queue`.
constexpr UINT kQueued = WM_APP + 1;

// Either a command from the test or a task of the runtime.
struct Queued {
  // When this is set, run_queued runs it and never looks at `command`.
  std::function<void()> task;
  nlohmann::json command;
};

// Held only to push or pop, not while a task runs, so a task may itself call post.
std::mutex queue_mutex;
std::deque<Queued> queue;
// Keeps lines whole when several threads report at once, and lets a slow send go on without
// blocking post.
std::mutex send_mutex;
Channel* the_channel = nullptr;

}  // namespace

Channel* Channel::current() { return the_channel; }

// Each failure leaves the_channel null, so a later call tries again from the start.
Channel* Channel::open(std::string& why) {
  if (the_channel) return the_channel;
  const char* port_text = std::getenv("NUVRA_TEST_WEBVIEW_PORT");
  if (!port_text || !*port_text) {
    why = "NUVRA_TEST_WEBVIEW_PORT is not set";
    return nullptr;
  }
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    why = "WSAStartup failed";
    return nullptr;
  }
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(std::atoi(port_text)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s == INVALID_SOCKET || connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    why = "cannot reach the test on port " + std::string(port_text) + " (WSA error " +
          std::to_string(WSAGetLastError()) + ")";
    if (s != INVALID_SOCKET) closesocket(s);
    return nullptr;
  }
  // Reports are small and the test waits for each.
  BOOL no_delay = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay), sizeof no_delay);

  // A static, so the class is registered once even if open fails further down and is called again;
  // registering the same name twice would fail.
  static const ATOM atom = [] {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = procedure;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"NuvraTestWebViewStandIn";
    return RegisterClassExW(&cls);
  }();
  // A message-only window belongs to the thread that creates it, which is why queued work runs on
  // the thread that called open.
  HWND window = atom ? CreateWindowExW(0, L"NuvraTestWebViewStandIn", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       GetModuleHandleW(nullptr), nullptr)
                     : nullptr;
  if (!window) {
    why = "cannot create the stand-in's message window";
    closesocket(s);
    return nullptr;
  }
  auto* channel = new Channel();
  channel->socket_ = s;
  channel->window_ = window;
  // Set before the reader starts: procedure passes kQueued to DefWindowProcW while this is null,
  // and the wake-up would be lost.
  the_channel = channel;
  std::thread([channel] { channel->read_commands(); }).detach();
  return channel;
}

void Channel::report(const nlohmann::json& message) {
  // Non-ASCII is escaped and broken UTF-8 replaced instead of throwing. JSON escapes line breaks
  // inside strings, so the added one is the sole end mark.
  const std::string line = message.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + "\n";
  std::lock_guard lock(send_mutex);
  const char* at = line.data();
  int left = static_cast<int>(line.size());
  while (left > 0) {
    const int sent = send(static_cast<SOCKET>(socket_), at, left, 0);
    if (sent <= 0) return;  // the test is gone; nobody to tell
    at += sent;
    left -= sent;
  }
}

void Channel::post(std::function<void()> task) {
  {
    std::lock_guard lock(queue_mutex);
    queue.push_back(Queued{std::move(task), {}});
  }
  PostMessageW(window_, kQueued, 0, 0);
}

void Channel::read_commands() {
  // TCP keeps no message borders: `{"do":"win` may arrive first and `dow"}` with its line break
  // next. The unfinished rest stays here between reads.
  std::string pending;
  char buffer[4096];
  for (;;) {
    const int got = recv(static_cast<SOCKET>(socket_), buffer, sizeof buffer, 0);
    if (got <= 0) return;
    pending.append(buffer, static_cast<size_t>(got));
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      // With exceptions off, bad JSON comes back as a discarded value, and reading goes on with
      // the next line.
      auto command = nlohmann::json::parse(pending.substr(0, end), nullptr, false);
      pending.erase(0, end + 1);
      if (command.is_discarded()) {
        report({{"what", "bad-command"}});
        continue;
      }
      {
        std::lock_guard lock(queue_mutex);
        queue.push_back(Queued{nullptr, std::move(command)});
      }
      PostMessageW(window_, kQueued, 0, 0);
    }
  }
}

// Drains the whole queue on one wake-up. With three entries waiting, the first message runs all
// three and the other two find nothing to do.
void Channel::run_queued() {
  for (;;) {
    Queued next;
    {
      std::lock_guard lock(queue_mutex);
      if (queue.empty()) return;
      next = std::move(queue.front());
      queue.pop_front();
    }
    if (next.task) {
      next.task();
    } else if (handler_) {
      // A command that arrives before on_command has set a handler is dropped.
      handler_(next.command);
    }
  }
}

LRESULT CALLBACK Channel::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kQueued && the_channel) {
    the_channel->run_queued();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace standin
