#include "x_session.hpp"

// gtest before the X headers, whose macros (None, Bool) it would trip over.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace x_session {
namespace {

using Clock = std::chrono::steady_clock;

// Children die with the test: a test that is killed (a timeout) must not
// leave its X server behind.
pid_t spawn(const std::vector<std::string>& argv, int display_fd = -1) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid != 0) return pid;
  // Only async-signal-safe calls from here on.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  if (display_fd == 3) fcntl(3, F_SETFD, 0);
  else if (display_fd >= 0) dup2(display_fd, 3);
  execvp(args[0], args.data());
  _exit(127);
}

void end(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

Window window_property(Display* display, Window window, const char* name, bool* present) {
  Atom atom = XInternAtom(display, name, False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  Window value = None;
  *present = false;
  if (XGetWindowProperty(display, window, atom, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data) ==
          Success &&
      type == XA_WINDOW && format == 32 && items == 1) {
    *present = true;
    value = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return value;
}

// Test windows may outlive their server. Their displays' I/O errors end
// nothing; every other display's go on to the handler that was there.
std::mutex window_displays_mutex;
std::vector<Display*> window_displays;
XIOErrorHandler io_handler_before = nullptr;

int window_io_error(Display* display) {
  {
    std::lock_guard lock(window_displays_mutex);
    if (std::find(window_displays.begin(), window_displays.end(), display) != window_displays.end()) return 0;
  }
  return io_handler_before ? io_handler_before(display) : 0;
}

void survive_server_end(Display* display) {
  static std::once_flag once;
  std::call_once(once, [] { io_handler_before = XSetIOErrorHandler(window_io_error); });
  std::lock_guard lock(window_displays_mutex);
  window_displays.push_back(display);
  XSetIOErrorExitHandler(display, [](Display*, void*) {}, nullptr);
}

void forget_display(Display* display) {
  std::lock_guard lock(window_displays_mutex);
  std::erase(window_displays, display);
}

}  // namespace

std::string hex(unsigned long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%#lx", value);
  return text;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    if (condition()) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int run(const std::vector<std::string>& argv) {
  pid_t pid = spawn(argv);
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  ASSERT_EQ(run(argv), 0) << "xdotool " << testing::PrintToString(args);
}

void send_keys(const std::vector<std::string>& keys) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  for (const std::string& key : keys) {
    bool press = key[0] != '-', release = key[0] != '+';
    std::string name = (key[0] == '+' || key[0] == '-') ? key.substr(1) : key;
    KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name.c_str()));
    ASSERT_NE(code, 0) << "no keycode for " << name;
    if (press) XTestFakeKeyEvent(display, code, True, CurrentTime);
    if (release) XTestFakeKeyEvent(display, code, False, CurrentTime);
  }
  XSync(display, False);
  XCloseDisplay(display);
}

namespace {

// XKB key name → keycode, as the server has them now.
std::map<std::string, unsigned> keycodes_by_position(Display* display) {
  std::map<std::string, unsigned> codes;
  XkbDescPtr xkb = XkbGetMap(display, 0, XkbUseCoreKbd);
  if (!xkb) return codes;
  XkbGetNames(display, XkbKeyNamesMask, xkb);
  if (xkb->names && xkb->names->keys)
    for (unsigned code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
      std::string name(xkb->names->keys[code].name, strnlen(xkb->names->keys[code].name, XkbKeyNameLength));
      if (!name.empty() && !codes.count(name)) codes[name] = code;
    }
  XkbFreeKeyboard(xkb, 0, True);
  return codes;
}

}  // namespace

void tap_key_positions(const std::vector<std::string>& names) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  auto codes = keycodes_by_position(display);
  for (const std::string& key : names) {
    bool press = key[0] != '-', release = key[0] != '+';
    std::string name = (key[0] == '+' || key[0] == '-') ? key.substr(1) : key;
    ASSERT_TRUE(codes.count(name)) << "no key at " << name;
    if (press) XTestFakeKeyEvent(display, codes[name], True, CurrentTime);
    if (release) XTestFakeKeyEvent(display, codes[name], False, CurrentTime);
  }
  XSync(display, False);
  XCloseDisplay(display);
}

std::vector<std::string> key_positions() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return {};
  std::vector<std::pair<unsigned, std::string>> by_code;
  for (const auto& [name, code] : keycodes_by_position(display)) by_code.emplace_back(code, name);
  XCloseDisplay(display);
  std::sort(by_code.begin(), by_code.end());
  std::vector<std::string> names;
  for (const auto& [code, name] : by_code) names.push_back(name);
  return names;
}

XServer::XServer() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  server_ = spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0", "1024x768x24"}, fds[1]);
  close(fds[1]);
  std::string number;
  auto deadline = Clock::now() + kDeadline;
  while (server_ > 0 && Clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    end(server_);
    throw std::runtime_error("Xvfb did not start");
  }
  name_ = ":" + number;
  setenv("DISPLAY", name_.c_str(), 1);
}

XServer::~XServer() { kill(); }

void XServer::start_window_manager() {
  // openbox runs its startup command once it manages the screen; a window
  // mapped earlier than that (even after _NET_SUPPORTING_WM_CHECK is set)
  // may never be managed.
  std::string dir = (std::filesystem::temp_directory_path() / "input-test-wm-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::string ready = dir + "/ready";
  window_manager_ = spawn({"openbox", "--sm-disable", "--startup", "touch " + ready});
  ASSERT_GT(window_manager_, 0) << "cannot start openbox";
  bool managing = eventually([&] { return std::filesystem::exists(ready); });
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(managing) << "openbox did not start";
}

void XServer::kill() {
  end(window_manager_);
  end(server_);
}

CountingWindow::CountingWindow(int x, int y, int width, int height)
    : display_(XOpenDisplay(nullptr)), width_(width), height_(height) {
  if (!display_) throw std::runtime_error("test window: cannot open the display");
  survive_server_end(display_);
  Window root = DefaultRootWindow(display_);
  window_ = XCreateSimpleWindow(display_, root, x, y, width, height, 0, 0, WhitePixel(display_, 0));
  XSelectInput(display_, window_, ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask);
  XStoreName(display_, window_, "input test window");
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = x;
  hints.y = y;
  hints.width = width;
  hints.height = height;
  XSetWMNormalHints(display_, window_, &hints);
  XMapWindow(display_, window_);
  XFlush(display_);
  bool mapped = eventually([&] {
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, window_, &attributes);
    return attributes.map_state == IsViewable;
  });
  if (!mapped) throw std::runtime_error("test window never became viewable");
}

CountingWindow::~CountingWindow() {
  XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
  forget_display(display_);
}

void CountingWindow::set_wm_pid(unsigned long pid) {
  Atom atom = XInternAtom(display_, "_NET_WM_PID", False);
  XChangeProperty(display_, window_, atom, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pid),
                  1);
  XSync(display_, False);
}

void CountingWindow::remove_wm_pid() {
  XDeleteProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False));
  XSync(display_, False);
}

void CountingWindow::point_at() {
  Window child;
  int root_x = 0, root_y = 0;
  XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), width_ / 2, height_ / 2, &root_x, &root_y,
                        &child);
  xdotool({"mousemove", std::to_string(root_x), std::to_string(root_y)});
  bool inside = eventually([&] {
    Window root_return, child_return;
    int rx, ry, wx, wy;
    unsigned mask;
    return XQueryPointer(display_, window_, &root_return, &child_return, &rx, &ry, &wx, &wy, &mask) && wx >= 0 &&
           wy >= 0 && wx < width_ && wy < height_;
  });
  ASSERT_TRUE(inside) << "the pointer did not reach the test window";
}

void CountingWindow::pump() {
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == ButtonPress) ++presses_[event.xbutton.button];
    if (event.type == ButtonRelease) ++releases_[event.xbutton.button];
    if (event.type == MotionNotify) ++motions_;
  }
}

int CountingWindow::motions() {
  pump();
  return motions_;
}

int CountingWindow::presses(unsigned button) {
  pump();
  return presses_[button];
}

int CountingWindow::releases(unsigned button) {
  pump();
  return releases_[button];
}

namespace {

// Success, or MappingBusy while a button is held: tries until it takes.
void set_pointer_map(const std::vector<unsigned char>& map) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) throw std::runtime_error("pointer map: cannot open the display");
  bool set = eventually([&] {
    return XSetPointerMapping(display, map.data(), static_cast<int>(map.size())) == MappingSuccess;
  });
  XCloseDisplay(display);
  if (!set) throw std::runtime_error("the server did not take the pointer map");
}

}  // namespace

ScopedPointerMap::ScopedPointerMap(const std::vector<unsigned char>& map) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) throw std::runtime_error("pointer map: cannot open the display");
  unsigned char current[256];
  int size = XGetPointerMapping(display, current, 256);
  XCloseDisplay(display);
  before_.assign(current, current + size);
  // The server wants a map as long as its own.
  std::vector<unsigned char> full = before_;
  std::copy_n(map.begin(), std::min(map.size(), full.size()), full.begin());
  set_pointer_map(full);
}

ScopedPointerMap::~ScopedPointerMap() {
  try {
    set_pointer_map(before_);
  } catch (const std::exception&) {
    // The server is gone with the test.
  }
}

bool pointer_is_free() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int status = XGrabPointer(display, DefaultRootWindow(display), False, 0, GrabModeAsync, GrabModeAsync, None,
                            None, CurrentTime);
  if (status == GrabSuccess) XUngrabPointer(display, CurrentTime);
  XCloseDisplay(display);
  return status == GrabSuccess;
}

long active_window() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return -1;
  bool present = false;
  Window value = window_property(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", &present);
  XCloseDisplay(display);
  return present ? static_cast<long>(value) : -1;
}

}  // namespace x_session
