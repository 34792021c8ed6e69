#pragma once
// A private X server for one test process (Xvfb on a display number the
// server picks), with the helpers the input tests drive it with.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// No X header here: its macros would clash with the names of input events.
struct _XDisplay;

namespace x_session {

// "0x77": how the tests print codes.
std::string hex(unsigned long value);

// Generous: CI machines are small and busy.
inline constexpr std::chrono::seconds kDeadline{30};

// Polls `condition` until it holds or `timeout` has passed.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kDeadline);

// Runs a program to completion; its exit status (or -1 when it cannot run).
int run(const std::vector<std::string>& argv);
// Runs xdotool with these arguments and expects success.
void xdotool(const std::vector<std::string>& args);

// Sends key events through XTEST by keycode (the first keycode that has the
// keysym, unshifted if possible), with none of xdotool's modifier handling,
// which adds and repeats modifier events. A name alone is pressed and
// released; "+name" only pressed, "-name" only released.
void send_keys(const std::vector<std::string>& keys);

// Presses and releases keys by physical position: XKB key names ("AC01",
// "FK13"), whatever the layout makes of them; "+name" only presses, "-name"
// only releases.
void tap_key_positions(const std::vector<std::string>& names);
// The XKB key names the server's keyboard has, in keycode order.
std::vector<std::string> key_positions();

class XServer {
 public:
  // Starts Xvfb and points $DISPLAY at it.
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display_name() const { return name_; }
  // Starts openbox and waits until it manages the screen.
  void start_window_manager();
  // Ends the server (and the window manager); clients lose their connection.
  void kill();

 private:
  pid_t server_ = -1;
  pid_t window_manager_ = -1;
  std::string name_;
};

// A plain top-level window on a connection of its own that counts the
// button presses and releases it receives.
class CountingWindow {
 public:
  CountingWindow(int x, int y, int width, int height);
  ~CountingWindow();
  CountingWindow(const CountingWindow&) = delete;
  CountingWindow& operator=(const CountingWindow&) = delete;

  unsigned long id() const { return window_; }
  void set_wm_pid(unsigned long pid);
  void remove_wm_pid();
  // Moves the pointer over the window and waits until the server agrees.
  void point_at();
  // Reads what has arrived so far.
  void pump();
  int presses(unsigned button);
  int releases(unsigned button);
  int motions();

 private:
  _XDisplay* display_;
  unsigned long window_;
  int width_, height_;
  std::map<unsigned, int> presses_, releases_;
  int motions_ = 0;
};

// Sets the start of the pointer map (index: physical button - 1) from
// another client; the map the server had before comes back when the scope
// ends.
class ScopedPointerMap {
 public:
  explicit ScopedPointerMap(const std::vector<unsigned char>& map);
  ~ScopedPointerMap();
  ScopedPointerMap(const ScopedPointerMap&) = delete;
  ScopedPointerMap& operator=(const ScopedPointerMap&) = delete;

 private:
  std::vector<unsigned char> before_;
};

// Whether no client grabs or freezes the pointer just now: then the server
// has also handed out every pointer event it held back for a frozen grab.
bool pointer_is_free();

// The root window's _NET_ACTIVE_WINDOW as another client sees it (0 for
// None, -1 when the property is missing).
long active_window();

}  // namespace x_session
