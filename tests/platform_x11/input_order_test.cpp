// The listener and the hooks in one process, the way the push-to-talk
// handling uses them: it hears each key and side-button event twice and
// keeps one press and one release per token with a pressed flag, which
// works only while both reports of one event come before either report of
// the next.

// Before any X header: X defines KeyPress, ButtonPress... as macros.
#include "platform/input.hpp"
// gtest too: X defines None and Bool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "input_delivery_order.hpp"
#include "x_session.hpp"

namespace {

namespace input = platform::input;
using input::Event;
using input::HookResult;
using x_session::eventually;

// Hears both sources; counts the transitions of a pressed flag per token,
// and the reports of each token from each source.
class Deduplicator {
 public:
  void report(const std::string& source, const std::string& token, bool pressed) {
    std::lock_guard lock(mutex_);
    ++reports_[source + " " + token];
    bool& held = pressed_[token];
    if (pressed == held) return;
    held = pressed;
    ++(pressed ? presses_ : releases_)[token];
  }
  int reports(const std::string& source, const std::string& token) {
    std::lock_guard lock(mutex_);
    return reports_[source + " " + token];
  }
  int presses(const std::string& token) {
    std::lock_guard lock(mutex_);
    return presses_[token];
  }
  int releases(const std::string& token) {
    std::lock_guard lock(mutex_);
    return releases_[token];
  }

 private:
  std::mutex mutex_;
  std::map<std::string, bool> pressed_;
  std::map<std::string, int> reports_, presses_, releases_;
};

Deduplicator* dedup = nullptr;  // hook procedures get no context
std::atomic<HookResult> side_button_answer{HookResult::PassOn};


std::string key_token(std::uint32_t vk) { return "key " + x_session::hex(vk); }
std::string side_token(std::uint32_t number) { return "xbutton " + std::to_string(number); }

HookResult mouse_proc(int, std::uintptr_t message, const input::MouseHookData& data) {
  if (message == input::kWmXButtonDown || message == input::kWmXButtonUp)
    dedup->report("hook", side_token(data.mouse_data >> 16), message == input::kWmXButtonDown);
  return side_button_answer.load();
}

HookResult keyboard_proc(int, std::uintptr_t message, const input::KeyboardHookData& data) {
  bool down = message == input::kWmKeyDown || message == input::kWmSysKeyDown;
  dedup->report("hook", key_token(data.vk_code), down);
  return HookResult::PassOn;
}

class ListenerAndHooks : public testing::Test {
 protected:
  void SetUp() override {
    // A source that lags longer than the product's waits makes a short extra
    // release and press (a measured cost, see bench/input_order). Here the
    // order itself is under test, on machines of any load: a source that
    // never reports an event still lets the other go once it reports a later
    // one, so long waits cost nothing but time.
    platform::x11::set_longest_wait_for_other_source(std::chrono::seconds(5));
    platform::x11::set_longest_wait_while_pointer_frozen(std::chrono::seconds(5));
    dedup = &dedup_;
    std::promise<void> hooks_ready;
    hooks_ = std::thread([&] {
      mouse_hook_ = input::install_mouse_hook(mouse_proc);
      keyboard_hook_ = input::install_keyboard_hook(keyboard_proc);
      hooks_ready.set_value();
      while (input::wait_message() > 0) {
      }
      input::uninstall_hooks();
    });
    hooks_ready.get_future().wait();
    ASSERT_TRUE(mouse_hook_) << mouse_hook_.error().message;
    ASSERT_TRUE(keyboard_hook_) << keyboard_hook_.error().message;

    listener_ = std::thread([this] {
      platform::Error error = input::listen([this](const Event& e) {
        if (e.kind == Event::Kind::MouseMove) moved_ = true;
        if (e.kind == Event::Kind::KeyPress || e.kind == Event::Kind::KeyRelease)
          dedup_.report("listener", key_token(e.vk), e.kind == Event::Kind::KeyPress);
        if ((e.kind == Event::Kind::ButtonPress || e.kind == Event::Kind::ButtonRelease) &&
            e.button == Event::Button::Other)
          dedup_.report("listener", side_token(e.button_number), e.kind == Event::Kind::ButtonPress);
      });
      std::lock_guard lock(mutex_);
      listen_error_ = error;
    });
    // The listener is ready once it sees the pointer move.
    int step = 1;
    ASSERT_TRUE(eventually([&] {
      step = -step;
      x_session::xdotool({"mousemove_relative", "--", std::to_string(step), std::to_string(step)});
      return moved_.load() || listener_ended();
    }));
    ASSERT_FALSE(listener_ended()) << listen_error_->message;
  }

  void TearDown() override {
    server_.kill();
    if (listener_.joinable()) listener_.join();
    if (hooks_.joinable()) hooks_.join();
    dedup = nullptr;
    platform::x11::set_longest_wait_for_other_source(platform::x11::kLongestWaitForOtherSource);
    platform::x11::set_longest_wait_while_pointer_frozen(platform::x11::kLongestWaitWhilePointerFrozen);
  }

  bool listener_ended() {
    std::lock_guard lock(mutex_);
    return listen_error_.has_value();
  }

  // Waits until both sources reported every press and release of `taps`
  // taps, then expects exactly one press and one release per tap.
  void expect_one_pair_per_tap(const std::string& token, int taps) {
    ASSERT_TRUE(eventually([&] {
      return dedup_.reports("listener", token) >= 2 * taps && dedup_.reports("hook", token) >= 2 * taps;
    })) << "listener " << dedup_.reports("listener", token) << ", hook " << dedup_.reports("hook", token);
    EXPECT_EQ(dedup_.reports("listener", token), 2 * taps);
    EXPECT_EQ(dedup_.reports("hook", token), 2 * taps);
    EXPECT_EQ(dedup_.presses(token), taps);
    EXPECT_EQ(dedup_.releases(token), taps);
  }

  x_session::XServer server_;
  Deduplicator dedup_;
  std::thread hooks_, listener_;
  platform::Result<> mouse_hook_ = platform::failure("not installed");
  platform::Result<> keyboard_hook_ = platform::failure("not installed");
  std::atomic<bool> moved_{false};
  std::mutex mutex_;
  std::optional<platform::Error> listen_error_;
};

constexpr int kTaps = 30;

// A burst of side-button taps a millisecond apart (what a real button gives
// is slower still: the sources tell events apart by their server time). The
// server may deliver the next press while the hooks still hold the pointer
// frozen for the one before; it then queues the core events, and under load
// some queued ones never reach the hooks (nor the window below). The
// listener's raw events still come, so each tap must still make exactly one
// press and one release.
TEST_F(ListenerAndHooks, EachSideButtonTapIsOnePressAndOneRelease) {
  // Another window under the pointer gets the passed-on taps: the hooks
  // then see the release by another way than the press.
  x_session::CountingWindow window(100, 100, 300, 200);
  window.point_at();
  int markers = 0;
  for (HookResult answer : {HookResult::PassOn, HookResult::Swallow}) {
    side_button_answer = answer;
    for (unsigned button : {8u, 9u}) {
      SCOPED_TRACE(std::string(answer == HookResult::PassOn ? "passed on" : "swallowed") + ", button " +
                   std::to_string(button));
      std::string token = side_token(button - 7);
      int listener_before = dedup_.reports("listener", token), hook_before = dedup_.reports("hook", token);
      int presses_before = dedup_.presses(token), releases_before = dedup_.releases(token);
      std::vector<std::string> args;
      for (int i = 0; i < kTaps; ++i)
        args.insert(args.end(),
                    {"mousedown", std::to_string(button), "sleep", "0.001", "mouseup", std::to_string(button), "sleep",
                     "0.001"});
      x_session::xdotool(args);

      // Done: the listener has it all, the server holds nothing back, and a
      // key sent after that has reached the hooks, which read in order.
      ASSERT_TRUE(eventually([&] {
        return dedup_.reports("listener", token) - listener_before == 2 * kTaps && x_session::pointer_is_free();
      })) << "listener " << dedup_.reports("listener", token) - listener_before;
      x_session::send_keys({"F12"});
      ++markers;
      ASSERT_TRUE(eventually([&] { return dedup_.reports("hook", key_token(0x7B)) == 2 * markers; }));

      int hook = dedup_.reports("hook", token) - hook_before;
      EXPECT_GT(hook, 0);
      EXPECT_LE(hook, 2 * kTaps);
      EXPECT_EQ(dedup_.presses(token) - presses_before, kTaps) << "hook reports: " << hook;
      EXPECT_EQ(dedup_.releases(token) - releases_before, kTaps) << "hook reports: " << hook;
    }
  }
}

TEST_F(ListenerAndHooks, EachKeyTapIsOnePressAndOneRelease) {
  x_session::send_keys(std::vector<std::string>(kTaps, "F8"));
  expect_one_pair_per_tap(key_token(0x77), kTaps);
  // Taps of two keys interleaved at once.
  std::vector<std::string> both;
  for (int i = 0; i < kTaps; ++i) both.insert(both.end(), {"+a", "+b", "-a", "-b"});
  x_session::send_keys(both);
  expect_one_pair_per_tap(key_token(0x41), kTaps);
  expect_one_pair_per_tap(key_token(0x42), kTaps);
}

}  // namespace
