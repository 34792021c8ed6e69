// The process owning the active window: the window manager's
// _NET_ACTIVE_WINDOW, then the window's _NET_WM_PID, or else the server's
// own record of which client created it (XRes). The mouse hook asks while
// the pointer is frozen, so this is a few round trips on a connection that
// stays open between calls.

// Before any X header: X defines KeyPress, ButtonPress... as macros.
#include "platform/input.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include <memory>
#include <mutex>

#include "input_x_connection.hpp"

namespace platform::input {
namespace {

struct ForegroundQuery {
  std::unique_ptr<x11::XConnection> connection;
  Atom active_window = None;
  Atom wm_pid = None;
  bool has_client_ids = false;  // XRes 1.2
};

// Never destroyed: the connection stays open until the process ends.
std::mutex& query_mutex = *new std::mutex;
ForegroundQuery& query = *new ForegroundQuery;

bool connect() {
  if (query.connection && !query.connection->lost()) return true;
  query.connection.reset();
  auto opened = x11::XConnection::open();
  if (!opened) return false;
  query.connection = std::move(*opened);
  Display* display = query.connection->display();
  query.active_window = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  query.wm_pid = XInternAtom(display, "_NET_WM_PID", False);
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  query.has_client_ids = XResQueryExtension(display, &event_base, &error_base) &&
                         XResQueryVersion(display, &major, &minor) &&
                         (major > 1 || (major == 1 && minor >= 2));
  return true;
}

// One 32-bit item of a window property of the given type: empty when the
// property is missing or of another form, an error when the window is gone.
Result<std::optional<unsigned long>> read_cardinal(Display* display, Window window, Atom property, Atom type) {
  x11::ErrorTrap trap(display);
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long items = 0, bytes_after = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(display, window, property, 0, 1, False, type, &actual_type, &actual_format,
                                  &items, &bytes_after, &data);
  std::optional<unsigned long> value;
  if (status == Success && trap.error_code() == 0 && data && actual_type == type && actual_format == 32 &&
      items == 1)
    value = *reinterpret_cast<unsigned long*>(data);  // format 32 comes as long
  if (data) XFree(data);
  if (status != Success || trap.error_code() != 0) return failure("no such window");
  return value;
}

std::optional<std::uint32_t> client_pid(Display* display, Window window) {
  x11::ErrorTrap trap(display);
  XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* ids = nullptr;
  std::optional<std::uint32_t> pid;
  if (XResQueryClientIds(display, 1, &spec, &count, &ids) == Success && trap.error_code() == 0) {
    for (long i = 0; i < count && !pid; ++i) {
      pid_t value = XResGetClientPid(&ids[i]);
      if (value > 0) pid = static_cast<std::uint32_t>(value);
    }
  }
  if (ids) XResClientIdsDestroy(count, ids);
  return pid;
}

}  // namespace

std::optional<std::uint32_t> foreground_window_process() {
  std::lock_guard lock(query_mutex);
  if (!connect()) return std::nullopt;
  Display* display = query.connection->display();
  auto active = read_cardinal(display, DefaultRootWindow(display), query.active_window, XA_WINDOW);
  if (!active || !*active || **active == None) return std::nullopt;
  auto window = static_cast<Window>(**active);
  auto pid = read_cardinal(display, window, query.wm_pid, XA_CARDINAL);
  // A stale _NET_ACTIVE_WINDOW: no window, so no owner. (XRes would still
  // name whichever client now holds that id range.)
  if (!pid) return std::nullopt;
  if (*pid && **pid > 0) return static_cast<std::uint32_t>(**pid);
  // A window without _NET_WM_PID; the server knows the local client that
  // made it (for a remote client there is no answer).
  if (query.has_client_ids) return client_pid(display, window);
  return std::nullopt;
}

}  // namespace platform::input
