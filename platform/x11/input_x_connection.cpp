#include "input_x_connection.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform::x11 {
namespace {

// Displays opened by XConnection. The process-wide I/O error handler lets
// their loss pass (each marks itself lost) and hands every other display to
// the handler that was there before.
// Never destroyed: connections may close while the process exits.
std::mutex& connections_mutex = *new std::mutex;
std::vector<Display*>& connections = *new std::vector<Display*>;
XIOErrorHandler io_handler_before = nullptr;

bool is_ours(Display* display) {
  std::lock_guard lock(connections_mutex);
  return std::find(connections.begin(), connections.end(), display) != connections.end();
}

int io_error_handler(Display* display) {
  if (is_ours(display)) return 0;
  return io_handler_before ? io_handler_before(display) : 0;
}

void install_io_error_handler() {
  static std::once_flag once;
  std::call_once(once, [] { io_handler_before = XSetIOErrorHandler(io_error_handler); });
}

// State of the one active ErrorTrap.
std::mutex trap_mutex;
std::atomic<Display*> trapped_display{nullptr};
std::atomic<int> trapped_code{0};
XErrorHandler handler_before_trap = nullptr;

int trap_error_handler(Display* display, XErrorEvent* error) {
  if (display == trapped_display.load()) {
    int none = 0;
    trapped_code.compare_exchange_strong(none, error->error_code);
    return 0;
  }
  // Another part of the program (GDK) owns this display's errors.
  return handler_before_trap ? handler_before_trap(display, error) : 0;
}

}  // namespace

Result<std::unique_ptr<XConnection>> XConnection::open() {
  const char* env = std::getenv("DISPLAY");
  if (!env || !*env) return failure("cannot open the X display: DISPLAY is not set");
  std::string name = env;
  Display* display = XOpenDisplay(name.c_str());
  if (!display) return failure("cannot open the X display \"" + name + "\"");
  install_io_error_handler();
  {
    std::lock_guard lock(connections_mutex);
    connections.push_back(display);
  }
  std::unique_ptr<XConnection> connection(new XConnection(display, std::move(name)));
  XSetIOErrorExitHandler(display, &XConnection::on_io_error, connection.get());
  return connection;
}

XConnection::XConnection(Display* display, std::string name) : display_(display), name_(std::move(name)) {}

XConnection::~XConnection() {
  XCloseDisplay(display_);
  std::lock_guard lock(connections_mutex);
  std::erase(connections, display_);
}

void XConnection::on_io_error(Display*, void* self) {
  // Returning (instead of exiting) leaves the display dead but safe: Xlib
  // calls on it return at once from now on.
  static_cast<XConnection*>(self)->lost_ = true;
}

bool XConnection::wait_for_event() {
  while (!lost_) {
    // XPending flushes, reads what arrived, and notices a closed connection.
    if (XPending(display_) > 0) return true;
    if (lost_) break;
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    if (poll(&fd, 1, -1) < 0 && errno != EINTR) {
      lost_ = true;
    }
  }
  return false;
}

std::string XConnection::lost_message() const {
  return "lost the connection to the X display \"" + name_ + "\"";
}

ErrorTrap::ErrorTrap(Display* display) : lock_(trap_mutex), display_(display) {
  trapped_code = 0;
  trapped_display = display;
  XErrorHandler before = XSetErrorHandler(trap_error_handler);
  // Someone may have put ours back as theirs; never chain to ourselves.
  if (before != trap_error_handler) handler_before_trap = before;
}

ErrorTrap::~ErrorTrap() {
  XErrorHandler current = XSetErrorHandler(handler_before_trap);
  // A handler installed meanwhile by someone else stays in place.
  if (current != trap_error_handler) XSetErrorHandler(current);
  trapped_display = nullptr;
}

int ErrorTrap::sync() {
  XSync(display_, False);
  return trapped_code.load();
}

int ErrorTrap::error_code() const { return trapped_code.load(); }

}  // namespace platform::x11
