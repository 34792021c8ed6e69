// The process owning the active window (the window manager's
// _NET_ACTIVE_WINDOW) or the window a mouse event goes to (the client window
// in the top-level window under the pointer): the window's _NET_WM_PID, or
// else the server's own record of which client created it (XRes). The mouse
// hook asks while the pointer is frozen, so this is a few round trips on a
// connection that stays open between calls.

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
  Atom wm_state = None;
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
  query.wm_state = XInternAtom(display, "WM_STATE", False);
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

bool has_wm_state(Display* display, Window window) {
  x11::ErrorTrap trap(display);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, bytes_after = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(display, window, query.wm_state, 0, 0, False, AnyPropertyType, &type, &format,
                                  &items, &bytes_after, &data);
  if (data) XFree(data);
  return status == Success && trap.error_code() == 0 && type != None;
}

// The client window inside a top-level window (a window manager's frame
// holds it as a descendant): the first one with WM_STATE, breadth first, as
// the ICCCM has window managers mark them. None when there is none.
Window client_window(Display* display, Window top, int depth = 0) {
  if (has_wm_state(display, top)) return top;
  if (depth >= 2) return None;  // frames hold the client a level or two down
  Window root = None, parent = None, *children = nullptr;
  unsigned count = 0;
  Window found = None;
  {
    x11::ErrorTrap trap(display);
    if (!XQueryTree(display, top, &root, &parent, &children, &count) || trap.error_code() != 0) count = 0;
  }
  for (unsigned i = count; i-- > 0 && found == None;)  // topmost first
    if (has_wm_state(display, children[i])) found = children[i];
  for (unsigned i = count; i-- > 0 && found == None;) found = client_window(display, children[i], depth + 1);
  if (children) XFree(children);
  return found;
}

std::optional<std::uint32_t> window_process(Display* display, Window window) {
  auto pid = read_cardinal(display, window, query.wm_pid, XA_CARDINAL);
  if (!pid) return std::nullopt;  // gone
  if (*pid && **pid > 0) return static_cast<std::uint32_t>(**pid);
  // A window without _NET_WM_PID; the server knows the local client that
  // made it (for a remote client there is no answer).
  if (query.has_client_ids) return client_pid(display, window);
  return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> receiving_window_process(const MouseHookData& data) {
  if (data.window == 0) return std::nullopt;
  std::lock_guard lock(query_mutex);
  if (!connect()) return std::nullopt;
  Display* display = query.connection->display();
  auto top = static_cast<Window>(data.window);
  // A window the window manager does not manage (a menu, a tooltip: override
  // redirect) belongs to the client that made it, which XRes names.
  Window client = client_window(display, top);
  return window_process(display, client != None ? client : top);
}

std::optional<std::uint32_t> foreground_window_process() {
  std::lock_guard lock(query_mutex);
  if (!connect()) return std::nullopt;
  Display* display = query.connection->display();
  auto active = read_cardinal(display, DefaultRootWindow(display), query.active_window, XA_WINDOW);
  if (!active || !*active || **active == None) return std::nullopt;
  // A stale _NET_ACTIVE_WINDOW: no window, so no owner. (XRes would still
  // name whichever client now holds that id range.)
  return window_process(display, static_cast<Window>(**active));
}

}  // namespace platform::input
