#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "platform/headless.hpp"
#include "platform/input.hpp"
#include "platform/system.hpp"
#include "running_app.hpp"

namespace headless = platform::headless;
namespace input = platform::input;

namespace {

class InputTest : public HeadlessTest {};

TEST_F(InputTest, ListenerGetsInjectedEventsOnItsThreadInOrderAndFailsOnRequest) {
  std::mutex mutex;
  std::vector<std::uint32_t> keys;
  std::vector<std::thread::id> threads;
  std::promise<std::thread::id> listener_thread;
  auto ended = std::async(std::launch::async, [&] {
    listener_thread.set_value(std::this_thread::get_id());
    return input::listen([&](const input::Event& event) {
      std::lock_guard lock(mutex);
      keys.push_back(event.vk);
      threads.push_back(std::this_thread::get_id());
    });
  });
  auto listener = listener_thread.get_future().get();
  ASSERT_TRUE(headless::wait_for_listeners(1));
  for (std::uint32_t vk = 0x41; vk < 0x41 + 20; ++vk) {
    headless::inject_input({input::Event::Kind::KeyPress, vk});
  }
  ASSERT_TRUE(headless::wait_for_input_delivered());
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(keys.size(), 20u);
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], 0x41 + i);
    for (auto id : threads) EXPECT_EQ(id, listener);
  }

  headless::set_listener_failure("display connection lost");
  EXPECT_EQ(ended.get().message, "display connection lost");
  // While the failure is set, a new listen returns at once.
  EXPECT_EQ(input::listen([](const input::Event&) {}).message, "display connection lost");
}

// Hook procedures take no context, so they report through these.
std::atomic<std::thread::id> mouse_proc_thread;
std::atomic<int> keyboard_calls{0};

input::HookResult swallow_side_button_one(int code, std::uintptr_t wparam,
                                          const input::MouseHookData& data) {
  mouse_proc_thread = std::this_thread::get_id();
  bool side = wparam == input::kWmXButtonDown || wparam == input::kWmXButtonUp;
  return code == input::kHcAction && side && (data.mouse_data >> 16) == 1 ? input::HookResult::Swallow
                                                                          : input::HookResult::PassOn;
}

input::HookResult count_keys(int, std::uintptr_t, const input::KeyboardHookData&) {
  ++keyboard_calls;
  return input::HookResult::PassOn;
}

// A hook thread as the product runs it: install, wait for messages, remove.
struct HookThread {
  std::promise<std::thread::id> id;
  std::vector<std::string> install_errors;
  std::thread thread;
  std::atomic<int> last_wait{-2};

  HookThread() {
    thread = std::thread([this] {
      id.set_value(std::this_thread::get_id());
      if (auto r = input::install_mouse_hook(swallow_side_button_one); !r) install_errors.push_back(r.error().message);
      if (auto r = input::install_keyboard_hook(count_keys); !r) install_errors.push_back(r.error().message);
      int rc;
      while ((rc = input::wait_message()) > 0) {
      }
      last_wait = rc;
      input::uninstall_hooks();
    });
  }
  ~HookThread() {
    headless::post_hook_quit();
    thread.join();
  }
};

TEST_F(InputTest, HookProceduresRunOnTheHookThreadAndDecideTheEvent) {
  HookThread hook;
  auto hook_id = hook.id.get_future().get();
  ASSERT_TRUE(headless::wait_for_mouse_hook());
  ASSERT_TRUE(headless::wait_for_keyboard_hook());

  struct Case {
    std::uintptr_t wparam;
    std::uint32_t data;
    int code;
    input::HookResult expected;
  } cases[] = {
      {input::kWmXButtonDown, headless::xbutton_data(1), input::kHcAction, input::HookResult::Swallow},
      {input::kWmXButtonUp, headless::xbutton_data(1), input::kHcAction, input::HookResult::Swallow},
      {input::kWmXButtonDown, headless::xbutton_data(2), input::kHcAction, input::HookResult::PassOn},
      {input::kWmLButtonDown, 0, input::kHcAction, input::HookResult::PassOn},
      {input::kWmXButtonDown, headless::xbutton_data(1), 3, input::HookResult::PassOn},
  };
  for (const auto& c : cases) {
    mouse_proc_thread = std::thread::id();
    EXPECT_EQ(headless::inject_mouse_hook(c.wparam, c.data, c.code), c.expected)
        << std::hex << c.wparam << " " << c.data;
    EXPECT_EQ(mouse_proc_thread.load(), hook_id);
  }

  keyboard_calls = 0;
  std::atomic<int> listened{0};
  auto listener = std::async(std::launch::async, [&] {
    return input::listen([&](const input::Event&) { ++listened; });
  });
  ASSERT_TRUE(headless::wait_for_listeners(1));
  EXPECT_EQ(headless::inject_key_both(true, 0x77), input::HookResult::PassOn);
  EXPECT_EQ(headless::inject_side_button_both(true, 1), input::HookResult::Swallow);
  ASSERT_TRUE(headless::wait_for_input_delivered());
  EXPECT_EQ(keyboard_calls, 1);
  EXPECT_EQ(listened, 2);
  headless::set_listener_failure("done");
  listener.get();

  EXPECT_EQ(headless::hooks().mouse_installs, 1u);
}

TEST_F(InputTest, FailedInstallationLeavesTheOtherHookAndQuitEndsTheWait) {
  headless::set_mouse_hook_failure("grab refused");
  std::optional<HookThread> hook;
  hook.emplace();
  ASSERT_TRUE(headless::wait_for_keyboard_hook());
  EXPECT_FALSE(headless::hooks().mouse_installed);
  // No mouse procedure: nothing decides the event.
  EXPECT_EQ(headless::inject_mouse_hook(input::kWmXButtonDown, headless::xbutton_data(1), input::kHcAction,
                                        std::chrono::milliseconds(0)),
            std::nullopt);
  EXPECT_EQ(headless::inject_keyboard_hook(input::kWmKeyDown, 0x41), input::HookResult::PassOn);
  EXPECT_THAT(hook->install_errors, testing::ElementsAre("grab refused"));

  headless::post_hook_quit();
  ASSERT_TRUE(headless::wait_until([&] { return hook->last_wait == 0; }));
  hook.reset();
  EXPECT_FALSE(headless::hooks().keyboard_installed);
}

TEST_F(InputTest, ForegroundProcessIsThisOneUnlessTheTestSaysOtherwise) {
  EXPECT_EQ(input::foreground_window_process(), platform::current_process_id());
  headless::set_foreground_process(4242);
  EXPECT_EQ(input::foreground_window_process(), 4242u);
  headless::set_foreground_process(std::nullopt);
  EXPECT_EQ(input::foreground_window_process(), std::nullopt);
  headless::reset();
  EXPECT_EQ(input::foreground_window_process(), platform::current_process_id());
}

}  // namespace
