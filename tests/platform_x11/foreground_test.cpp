// Before any X header: X defines KeyPress, ButtonPress... as macros.
#include "platform/input.hpp"
// gtest too: X defines None and Bool.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "x_session.hpp"

namespace {

using platform::input::foreground_window_process;
using x_session::active_window;
using x_session::eventually;
using x_session::xdotool;

class Foreground : public testing::Test {
 protected:
  void TearDown() override { server_.kill(); }

  void activate(const x_session::CountingWindow& window) {
    xdotool({"windowactivate", std::to_string(window.id())});
    ASSERT_TRUE(eventually([&] { return active_window() == static_cast<long>(window.id()); }));
  }

  x_session::XServer server_;
};

TEST_F(Foreground, IsTheOwnerOfTheActiveWindow) {
  server_.start_window_manager();
  auto announced = std::make_unique<x_session::CountingWindow>(50, 50, 200, 150);
  auto silent = std::make_unique<x_session::CountingWindow>(400, 300, 200, 150);
  // A process id no process here has, to tell _NET_WM_PID from the server's record.
  const std::uint32_t announced_pid = 4194305;
  announced->set_wm_pid(announced_pid);
  silent->remove_wm_pid();

  activate(*announced);
  EXPECT_EQ(foreground_window_process(), std::optional<std::uint32_t>(announced_pid));
  // Without _NET_WM_PID the server knows which client made the window: us.
  activate(*silent);
  EXPECT_EQ(foreground_window_process(), std::optional<std::uint32_t>(getpid()));

  // openbox leaves _NET_ACTIVE_WINDOW naming the destroyed window.
  announced.reset();
  silent.reset();
  EXPECT_TRUE(eventually([] { return foreground_window_process() == std::nullopt; }));
}

TEST_F(Foreground, IsEmptyWithoutAnActiveWindow) {
  // No window manager: no _NET_ACTIVE_WINDOW at all.
  ASSERT_EQ(active_window(), -1);
  EXPECT_EQ(foreground_window_process(), std::nullopt);

  Window gone;
  {
    x_session::CountingWindow window(10, 10, 50, 50);
    window.set_wm_pid(4194305);
    gone = window.id();
  }
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  auto set_active = [&](Window window) {
    XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW,
                    32, PropModeReplace, reinterpret_cast<unsigned char*>(&window), 1);
    XSync(display, False);
  };
  set_active(None);
  EXPECT_EQ(foreground_window_process(), std::nullopt);
  // A stale window id, which the server's client records still map to
  // whichever client now has that id range.
  set_active(gone);
  EXPECT_EQ(foreground_window_process(), std::nullopt);
  XCloseDisplay(display);
}

TEST_F(Foreground, ReconnectsAfterTheServerIsReplaced) {
  EXPECT_EQ(foreground_window_process(), std::nullopt);
  server_.kill();
  EXPECT_EQ(foreground_window_process(), std::nullopt);  // the lost connection is noticed, not fatal
  x_session::XServer next;
  next.start_window_manager();
  x_session::CountingWindow window(50, 50, 200, 150);
  window.set_wm_pid(4194306);
  xdotool({"windowactivate", std::to_string(window.id())});
  ASSERT_TRUE(eventually([&] { return active_window() == static_cast<long>(window.id()); }));
  EXPECT_EQ(foreground_window_process(), std::optional<std::uint32_t>(4194306));
}

}  // namespace
