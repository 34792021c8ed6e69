// Before any X header: X defines KeyPress, ButtonPress... as macros.
#include "platform/input.hpp"
// gtest too: X defines None and Bool.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "x_session.hpp"

namespace {

namespace input = platform::input;
using input::HookResult;
using x_session::eventually;
using x_session::xdotool;

// Hook procedures get no context: what they see goes to these globals.
std::mutex seen_mutex;
std::vector<std::string> seen;
std::atomic<HookResult> answer_for_xbutton[3] = {HookResult::PassOn, HookResult::PassOn, HookResult::PassOn};

const char* message_name(std::uintptr_t message) {
  switch (message) {
    case input::kWmXButtonDown: return "xbutton down";
    case input::kWmXButtonUp: return "xbutton up";
    case input::kWmKeyDown: return "key down";
    case input::kWmKeyUp: return "key up";
    case input::kWmSysKeyDown: return "syskey down";
    case input::kWmSysKeyUp: return "syskey up";
    default: return "other";
  }
}

void note(int code, std::uintptr_t message, std::uint32_t data) {
  std::lock_guard lock(seen_mutex);
  seen.push_back(std::to_string(code) + " " + message_name(message) + " " + x_session::hex(data));
}

HookResult mouse_proc(int code, std::uintptr_t message, const input::MouseHookData& data) {
  note(code, message, data.mouse_data);
  unsigned xbutton = data.mouse_data >> 16;
  return xbutton < 3 ? answer_for_xbutton[xbutton].load() : HookResult::PassOn;
}

HookResult keyboard_proc(int code, std::uintptr_t message, const input::KeyboardHookData& data) {
  note(code, message, data.vk_code);
  return HookResult::Swallow;  // a keyboard hook cannot keep a key; the answer must not matter
}

std::vector<std::string> seen_so_far() {
  std::lock_guard lock(seen_mutex);
  return seen;
}

void forget_seen() {
  std::lock_guard lock(seen_mutex);
  seen.clear();
}

std::string xbutton(const char* what, unsigned number) {
  return std::string("0 xbutton ") + what + " " + x_session::hex(number << 16);
}
std::string keyed(const char* what, std::uint32_t vk) { return std::string("0 ") + what + " " + x_session::hex(vk); }

// The hook thread: installs the hooks asked for, then waits for messages
// until the connection ends, which ending the server brings about.
class HookThread {
 public:
  HookThread(x_session::XServer* server, bool mouse, bool keyboard) : server_(server) {
    std::promise<void> ready;
    thread_ = std::thread([&, mouse, keyboard] {
      if (mouse) mouse_result_ = input::install_mouse_hook(mouse_proc);
      if (keyboard) keyboard_result_ = input::install_keyboard_hook(keyboard_proc);
      ready.set_value();
      int last;
      while ((last = input::wait_message()) > 0) {
      }
      last_wait_ = last;
      input::uninstall_hooks();
    });
    ready.get_future().wait();
  }
  ~HookThread() { end(); }
  void end() {
    if (server_) server_->kill();
    if (thread_.joinable()) thread_.join();
  }
  const platform::Result<>& mouse_result() const { return mouse_result_; }
  const platform::Result<>& keyboard_result() const { return keyboard_result_; }
  int last_wait() const { return last_wait_; }

 private:
  x_session::XServer* server_;
  std::thread thread_;
  platform::Result<> mouse_result_ = platform::failure("not installed");
  platform::Result<> keyboard_result_ = platform::failure("not installed");
  std::atomic<int> last_wait_{0};
};

class Hooks : public testing::Test {
 protected:
  void SetUp() override { forget_seen(); }
  void TearDown() override { server_.kill(); }
  x_session::XServer server_;
};

// Presses a side button and waits until the hooks have answered: the
// pointer is free again, or the window below holds it with the replayed press.
void press_and_answer(x_session::CountingWindow& window, unsigned button) {
  std::size_t seen_before = seen_so_far().size();
  int presses = window.presses(button);
  xdotool({"mousedown", std::to_string(button)});
  ASSERT_TRUE(eventually([&] {
    return seen_so_far().size() > seen_before && (window.presses(button) > presses || x_session::pointer_is_free());
  })) << testing::PrintToString(seen_so_far());
}

TEST_F(Hooks, MouseHookSwallowsOrPassesOnEachSideButtonPress) {
  x_session::CountingWindow window(100, 100, 300, 200);
  window.point_at();
  HookThread hooks(&server_, true, false);
  ASSERT_TRUE(hooks.mouse_result()) << hooks.mouse_result().error().message;

  for (HookResult answer : {HookResult::Swallow, HookResult::PassOn}) {
    for (unsigned number : {1u, 2u}) {
      bool swallowed = answer == HookResult::Swallow;
      SCOPED_TRACE(std::string("XBUTTON") + std::to_string(number) + (swallowed ? " swallowed" : " passed on"));
      answer_for_xbutton[number] = answer;
      forget_seen();
      unsigned button = number + 7;
      int presses = window.presses(button), releases = window.releases(button);
      press_and_answer(window, button);
      xdotool({"mouseup", std::to_string(button)});
      ASSERT_TRUE(eventually([&] { return seen_so_far().size() >= 2 && window.releases(button) > releases; }));
      EXPECT_EQ(seen_so_far(), (std::vector<std::string>{xbutton("down", number), xbutton("up", number)}));
      EXPECT_EQ(window.presses(button) - presses, swallowed ? 0 : 1);
      // The pointer is not held for a swallowed button: its release goes to
      // the window, alone.
      EXPECT_EQ(window.releases(button) - releases, 1);
    }
  }
}

// While the user holds a swallowed side button, the window under the pointer
// gets everything else: motion, clicks, the wheel and the other side button.
TEST_F(Hooks, SwallowedSideButtonLeavesThePointerToTheWindow) {
  x_session::CountingWindow window(100, 100, 300, 200);
  window.point_at();
  HookThread hooks(&server_, true, false);
  ASSERT_TRUE(hooks.mouse_result());
  answer_for_xbutton[1] = HookResult::Swallow;
  answer_for_xbutton[2] = HookResult::PassOn;
  int motions = window.motions();

  press_and_answer(window, 8);
  xdotool({"mousemove_relative", "5", "5", "click", "1", "click", "4", "click", "9"});
  ASSERT_TRUE(eventually([&] { return window.releases(9) == 1 && window.releases(4) == 1; }));
  EXPECT_GT(window.motions(), motions);
  EXPECT_EQ(window.presses(1), 1);
  EXPECT_EQ(window.releases(1), 1);
  EXPECT_EQ(window.presses(4), 1);
  EXPECT_EQ(window.presses(9), 1);
  xdotool({"mouseup", "8"});
  ASSERT_TRUE(eventually([&] { return seen_so_far().size() >= 2 && window.releases(8) == 1; }))
      << testing::PrintToString(seen_so_far());
  // The server activates a passive grab only for the first button down, so
  // the hooks never saw XBUTTON2: it went straight to the window.
  EXPECT_EQ(seen_so_far(), (std::vector<std::string>{xbutton("down", 1), xbutton("up", 1)}));
  EXPECT_EQ(window.presses(8), 0);
}

// With the side buttons swapped in the pointer map, the button the user
// knows as XBUTTON1 (mapped 8) is XBUTTON1, whatever its physical number.
TEST_F(Hooks, SideButtonsAreNumberedAfterThePointerMap) {
  x_session::ScopedPointerMap swapped({1, 2, 3, 4, 5, 6, 7, 9, 8});
  x_session::CountingWindow window(100, 100, 300, 200);
  window.point_at();
  HookThread hooks(&server_, true, false);
  ASSERT_TRUE(hooks.mouse_result());
  answer_for_xbutton[1] = HookResult::Swallow;
  answer_for_xbutton[2] = HookResult::Swallow;
  for (unsigned physical : {8u, 9u}) {
    SCOPED_TRACE("physical button " + std::to_string(physical));
    forget_seen();
    // XTEST presses physical buttons.
    press_and_answer(window, physical);
    xdotool({"mouseup", std::to_string(physical)});
    ASSERT_TRUE(eventually([&] { return seen_so_far().size() >= 2; }));
    unsigned number = physical == 8 ? 2 : 1;
    EXPECT_EQ(seen_so_far(), (std::vector<std::string>{xbutton("down", number), xbutton("up", number)}));
  }
}

TEST_F(Hooks, MouseHookFailsWhenAnotherClientHoldsTheGrab) {
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XGrabButton(other, 9, AnyModifier, DefaultRootWindow(other), False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
              None, None);
  XSync(other, False);

  HookThread hooks(&server_, true, true);
  ASSERT_FALSE(hooks.mouse_result());
  EXPECT_EQ(hooks.mouse_result().error().message, "another X client already grabs the mouse side buttons");
  // The keyboard hook works all the same, and button 8 is not left grabbed.
  ASSERT_TRUE(hooks.keyboard_result()) << hooks.keyboard_result().error().message;
  xdotool({"key", "F8"});
  EXPECT_TRUE(eventually([&] { return seen_so_far().size() >= 2; }));
  EXPECT_EQ(seen_so_far(), (std::vector<std::string>{keyed("key down", 0x77), keyed("key up", 0x77)}));
  XUngrabButton(other, 9, AnyModifier, DefaultRootWindow(other));
  XSync(other, False);
  x_session::CountingWindow window(100, 100, 300, 200);
  window.point_at();
  xdotool({"click", "8"});
  EXPECT_TRUE(eventually([&] { return window.releases(8) == 1; }));
  XCloseDisplay(other);
}

TEST_F(Hooks, KeyboardHookReportsKeysWithSystemKeyMessagesUnderAlt) {
  HookThread hooks(&server_, false, true);
  ASSERT_TRUE(hooks.keyboard_result()) << hooks.keyboard_result().error().message;
  x_session::send_keys({"F8", "+Alt_L", "F8", "-Alt_L", "+Control_L", "+Alt_L", "a", "-Alt_L", "-Control_L",
                        "Num_Lock", "KP_End", "Num_Lock", "KP_End"});
  const std::vector<std::string> expected{
      keyed("key down", 0x77),    keyed("key up", 0x77),
      keyed("syskey down", 0xA4), keyed("syskey down", 0x77), keyed("syskey up", 0x77), keyed("key up", 0xA4),
      keyed("key down", 0xA2),    keyed("key down", 0xA4),    keyed("key down", 0x41),  keyed("key up", 0x41),
      keyed("key up", 0xA4),      keyed("key up", 0xA2),
      keyed("key down", 0x90),    keyed("key up", 0x90),      keyed("key down", 0x61),  keyed("key up", 0x61),
      keyed("key down", 0x90),    keyed("key up", 0x90),      keyed("key down", 0x23),  keyed("key up", 0x23),
  };
  ASSERT_TRUE(eventually([&] { return seen_so_far().size() >= expected.size(); }))
      << testing::PrintToString(seen_so_far());
  EXPECT_EQ(seen_so_far(), expected);
}

TEST_F(Hooks, WaitMessageEndsWithMinusOneWhenTheConnectionIsLost) {
  HookThread hooks(&server_, true, true);
  ASSERT_TRUE(hooks.mouse_result());
  ASSERT_TRUE(hooks.keyboard_result());
  hooks.end();
  EXPECT_EQ(hooks.last_wait(), -1);
}

TEST(HooksWithoutDisplay, InstallingFailsAndWaitMessageDoesNotBlock) {
  unsetenv("DISPLAY");
  HookThread hooks(nullptr, true, true);
  ASSERT_FALSE(hooks.mouse_result());
  EXPECT_EQ(hooks.mouse_result().error().message, "cannot open the X display: DISPLAY is not set");
  ASSERT_FALSE(hooks.keyboard_result());
  EXPECT_EQ(hooks.keyboard_result().error().message, "cannot open the X display: DISPLAY is not set");
  hooks.end();
  EXPECT_EQ(hooks.last_wait(), -1);
}

}  // namespace
