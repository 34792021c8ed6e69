// Start-up of push-to-talk when the system refuses parts of it: the program
// keeps going with what works.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <unistd.h>

#include "platform/headless.hpp"
#include "ptt/ptt.hpp"
#include "ptt/snippets.hpp"
#include "ptt_app.hpp"
#include "stderr_capture.hpp"

namespace {

namespace headless = platform::headless;
namespace input = platform::input;

TEST(StartFailure, ListenerAndMouseHookFailKeyboardHookCarriesOn) {
  PttApp app({settings::Settings{"https://voice.example.org", "key:F8"}});
  // Failures have to be set before ptt::start, which is what makes the system calls they stand in
  // for.
  headless::set_listener_failure("input devices are gone");
  headless::set_mouse_hook_failure("refused");

  // Capturing begins before the start, so that no early line is lost. The lines come from other
  // threads, hence the waits for them below.
  test_support::StderrCapture err;
  ptt::start(app.app());
  ASSERT_TRUE(err.wait_for("push-to-talk hook stopped: input devices are gone\n"));
  ASSERT_TRUE(err.wait_for("failed to install mouse suppression hook\n"));
  // The hook thread waits for messages even with a hook missing.
  ASSERT_TRUE(headless::wait_for_keyboard_hook());
  EXPECT_FALSE(headless::hooks().mouse_installed);
  // Looked at only after the keyboard hook is known to be in place, when a failure line for it
  // would have no reason to come later.
  EXPECT_EQ(err.text().find("failed to install keyboard hook"), std::string::npos);

  // The listener has stopped, so a push can come only from the keyboard hook.
  EXPECT_EQ(headless::inject_keyboard_hook(input::kWmKeyDown, 0x77), input::HookResult::PassOn);
  EXPECT_TRUE(app.pressed());
  // The time limit keeps the test from waiting long for an answer that cannot come. The empty
  // result means that no hook took the event.
  EXPECT_EQ(headless::inject_mouse_hook(input::kWmXButtonDown, headless::xbutton_data(1), input::kHcAction,
                                        std::chrono::milliseconds(200)),
            std::nullopt)
      << "no mouse hook is installed";
  auto result = headless::invoke("main", "get_ptt_binding");
  EXPECT_TRUE(result.ok);
  // The single kPress also shows that the unanswered mouse button and the binding query sent
  // nothing to the page.
  EXPECT_EQ(app.evals(), std::vector<std::string>{std::string(ptt::snippets::kPress)});

  // Each stderr line was written once.
  std::string text = err.text();
  // The first and the last match are at the same place only if there is one line. The wait above
  // has already shown that it is there, so this cannot pass by both searches finding nothing.
  EXPECT_EQ(text.find("push-to-talk hook stopped"), text.rfind("push-to-talk hook stopped"));
  EXPECT_TRUE(stop_input_threads());
}

// The hooks install once per process, so each of these runs in a process of
// its own. The child checks what it can see and exits 0 when all holds; the
// parent checks the diagnostics it wrote.
struct HookFailureCase {
  const char* name;
  bool mouse_fails;
  bool keyboard_fails;
};

void PrintTo(const HookFailureCase& c, std::ostream* out) { *out << c.name; }

// Runs in the child and returns its exit code, 0 or 1. Plain checks are used because only the exit
// code and stderr reach the parent. A failed check does not stop the run, so all failures are
// listed.
int start_with_failing_hooks(const HookFailureCase& c) {
  int failed = 0;
  auto check = [&](bool holds, const char* what) {
    if (!holds) {
      std::cerr << "check failed: " << what << '\n';
      failed = 1;
    }
  };
  {
    PttApp app({settings::Settings{"https://voice.example.org", "mouse:1"}});
    // Another program under the pointer, so that a working mouse hook swallows the bound button.
    headless::set_pointer_process(4242);
    if (c.mouse_fails) headless::set_mouse_hook_failure("refused");
    if (c.keyboard_fails) headless::set_keyboard_hook_failure("refused");
    ptt::start(app.app());

    check(headless::wait_for_listeners(1), "the listener runs");
    // One thread serves both hooks, and it must reach its message loop even when both were
    // refused.
    check(headless::wait_until([] { return headless::hooks().waiting == 1; }),
          "the hook thread waits for messages");
    auto hooks = headless::hooks();
    check(hooks.mouse_installed == !c.mouse_fails, "mouse hook installed unless refused");
    check(hooks.keyboard_installed == !c.keyboard_fails, "keyboard hook installed unless refused");

    auto side_button = headless::inject_mouse_hook(input::kWmXButtonDown, headless::xbutton_data(1),
                                                   input::kHcAction, std::chrono::milliseconds(200));
    if (c.mouse_fails) {
      check(!side_button, "no mouse hook answers");
    } else {
      check(side_button == input::HookResult::Swallow, "the mouse hook still swallows the bound button");
      check(app.pressed(), "the mouse hook still reports the bound button");
    }
    auto key = headless::inject_keyboard_hook(input::kWmKeyDown, 0x77, input::kHcAction,
                                              std::chrono::milliseconds(200));
    // Only whether the hook answers matters here. The key is not the bound one, so it does not
    // touch the push.
    check(key.has_value() == !c.keyboard_fails, "the keyboard hook answers unless refused");

    // The listener works either way.
    headless::inject_input(input::Event{input::Event::Kind::ButtonRelease, 0, input::Event::Button::Other, 1});
    check(headless::wait_for_input_delivered(), "listener event delivered");
    headless::inject_input(input::Event{input::Event::Kind::ButtonPress, 0, input::Event::Button::Other, 1});
    check(headless::wait_for_input_delivered(), "listener event delivered");
    check(app.pressed(), "the listener reports the bound button");

    // The threads stop inside this scope, before the app they work on is destroyed at its end.
    check(stop_input_threads(), "input threads stopped");
  }
  std::cerr.flush();
  return failed;
}

class HookFailure : public testing::TestWithParam<HookFailureCase> {};

TEST_P(HookFailure, ReportedOnceTheRestCarriesOn) {
  const HookFailureCase& c = GetParam();
  // In this style the child starts the test program afresh and does not just fork, so it inherits
  // neither threads nor hooks already installed in the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  using testing::HasSubstr;
  using testing::Not;
  // The return type is spelled out because HasSubstr and Not give different types, which a lambda
  // could not deduce together.
  auto line_if = [](bool written, const std::string& line) -> testing::Matcher<const std::string&> {
    if (written) return HasSubstr(line);
    return Not(HasSubstr(line));
  };
  // _exit ends the child with the function's result and skips static destructors. The matchers
  // then read its stderr: each refused hook must have its line, and a hook that was not refused
  // must have none.
  EXPECT_EXIT(_exit(start_with_failing_hooks(c)), testing::ExitedWithCode(0),
              testing::AllOf(line_if(c.mouse_fails, "failed to install mouse suppression hook\n"),
                             line_if(c.keyboard_fails, "failed to install keyboard hook\n"),
                             Not(HasSubstr("check failed"))));
}

// The keyboard hook is refused in both cases. A refused mouse hook beside a working keyboard hook
// is covered by the StartFailure test above.
INSTANTIATE_TEST_SUITE_P(Hooks, HookFailure,
                         testing::Values(HookFailureCase{"keyboard", false, true},
                                         HookFailureCase{"both", true, true}),
                         [](const testing::TestParamInfo<HookFailureCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
