// The listener and the hooks, started once for the whole program as start-up
// does, fed with injected input.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/system.hpp"
#include "ptt/ptt.hpp"
#include "ptt/snippets.hpp"
#include "ptt_app.hpp"
#include "suppress/suppress.hpp"

namespace {

namespace headless = platform::headless;
namespace input = platform::input;
namespace snippets = ptt::snippets;
using Strings = std::vector<std::string>;
using Event = input::Event;
using input::HookResult;
using namespace std::chrono_literals;

// Held as std::string so that they can stand in a Strings list and be compared whole with the
// logged page calls.
const std::string kPress(snippets::kPress), kRelease(snippets::kRelease);
constexpr std::uint32_t kOtherProcess = 4242;

// Borrowed from the environment below, which owns the app. It is valid from the environment's
// SetUp to its TearDown, so test bodies and fixtures may use it but static initialisers may not.
PttApp* the_app = nullptr;

// googletest runs SetUp before the first test and TearDown after the last, so all tests here share
// one app and one set of threads. State therefore carries over from test to test, and the fixture
// below has to reset it.
class InputEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    app_ = std::make_unique<PttApp>();
    the_app = app_.get();
    // Nothing may be injected until the listener and both hooks are confirmed in place, because
    // the tests assert on the answers and would otherwise race with start-up.
    ptt::start(app_->app());
    ASSERT_TRUE(headless::wait_for_listeners(1));
    ASSERT_TRUE(headless::wait_for_mouse_hook());
    ASSERT_TRUE(headless::wait_for_keyboard_hook());
  }
  void TearDown() override {
    // The threads stop first because they work on the app. The pointer is cleared before its owner
    // lets go, so it never dangles.
    EXPECT_TRUE(stop_input_threads());
    the_app = nullptr;
    app_.reset();
  }

 private:
  std::unique_ptr<PttApp> app_;
};

// Registration has to happen before the tests run, so it is done by initialising a global.
// googletest takes ownership of the environment and deletes it. The variable itself is never read.
[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment(new InputEnvironment);

// Each test starts from a quiet state with its own binding, and looks only at
// the page calls made since.
class Input : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp returns from it at once and makes googletest skip the test body, so
    // the null pointer is not dereferenced.
    ASSERT_NE(the_app, nullptr);
    use_binding("mouse:1");
    // With another program under the pointer, the bound side button is swallowed. Tests that
    // expect it to pass on have to change this themselves.
    headless::set_pointer_process(kOtherProcess);
  }

  // Puts every piece of state a former test may have left behind back to rest: a running capture,
  // a token whose release is still awaited, the binding and its copy in the settings, and the
  // pressed flag. Each mutex is taken in a scope of its own, so no two are held together and no
  // lock order arises with the running threads.
  void use_binding(const std::string& text) {
    state::AppState& s = the_app->state();
    auto binding = ptt_core::Binding::parse_or_default(text);
    // Written directly: set_binding would talk to the page.
    {
      std::lock_guard lock(s.capture_mutex);
      s.capture.reset();
    }
    {
      std::lock_guard lock(s.ignore_mutex);
      s.ignore_until_release.reset();
    }
    {
      std::lock_guard lock(s.binding_mutex);
      s.binding = binding;
    }
    {
      std::lock_guard lock(s.settings_mutex);
      // The settings get the parsed binding's own text, not the argument, so that both hold the
      // same form even when parsing fell back to the default.
      s.settings.ptt_binding = binding.text();
    }
    {
      std::lock_guard lock(s.ptt_mutex);
      s.ptt_state.pressed = false;
    }
    // Taken last, so that page_calls() starts from here. Calling use_binding again in the middle
    // of a test also drops the calls made before it from what the test sees.
    mark_ = headless::evals("main").size();
  }

  // The log is shared by the whole program, so the part before the mark is cut off: with a mark of
  // 5 and 7 calls logged, the last two are returned. This needs a log that only grows, since a
  // mark past its end would give an invalid range.
  Strings page_calls() const {
    auto all = headless::evals("main");
    return Strings(all.begin() + static_cast<std::ptrdiff_t>(mark_), all.end());
  }

  // Waits until the listener has had the event, so the next line of a test can check its effect. A
  // failed ASSERT here only leaves this helper; the test body goes on with the failure recorded.
  void listen(Event event) {
    headless::inject_input(event);
    ASSERT_TRUE(headless::wait_for_input_delivered());
  }
  static Event key(bool press, std::uint32_t vk) { return Event{press ? Event::Kind::KeyPress : Event::Kind::KeyRelease, vk}; }
  // The number tells side buttons apart and goes with Button::Other: Other with number 1 is what
  // "mouse:1" binds. For the named buttons it stays 0.
  static Event button(bool press, Event::Button b, std::uint32_t number = 0) {
    return Event{press ? Event::Kind::ButtonPress : Event::Kind::ButtonRelease, 0, b, number};
  }

  // Gives the hook's decision, or nullopt when no hook answered. A comparison with a HookResult
  // therefore also fails if the hook is gone.
  std::optional<HookResult> side_button_hook(bool press, std::uint32_t n) {
    return headless::inject_mouse_hook(press ? input::kWmXButtonDown : input::kWmXButtonUp, headless::xbutton_data(n));
  }
  std::optional<HookResult> key_hook(std::uintptr_t message, std::uint32_t vk) {
    return headless::inject_keyboard_hook(message, vk);
  }

  state::AppState& state() { return the_app->state(); }

  std::size_t mark_ = 0;
};

TEST_F(Input, ListenerCtrlKeysAllMatchTheCtrlBinding) {
  use_binding("key:Ctrl");
  // Three key codes share one binding name. Each tap must give its own press and release, hence
  // six calls in strict turn.
  for (std::uint32_t vk : {0x11u, 0xA2u, 0xA3u}) {
    listen(key(true, vk));
    listen(key(false, vk));
  }
  EXPECT_EQ(page_calls(), (Strings{kPress, kRelease, kPress, kRelease, kPress, kRelease}));
}

TEST_F(Input, ListenerPrimaryButtonWorksWhenLoadedFromSettings) {
  use_binding("mouse:left");
  listen(button(true, Event::Button::Left));
  // Pressed while the bound button is down, to show that another button neither repeats the push
  // nor ends it.
  listen(button(true, Event::Button::Right));
  listen(button(false, Event::Button::Left));
  EXPECT_EQ(page_calls(), (Strings{kPress, kRelease}));
}

TEST_F(Input, MotionAndWheelNeverEndACapture) {
  state().begin_capture(the_app->app());
  // Moves the test clock past the capture's time limit without sleeping. The limit takes effect
  // when an event that counts arrives: motion and wheel leave the capture running, and the button
  // release then finds it expired, cancels it and keeps the old binding.
  the_app->clock->advance(10s);
  listen(Event{Event::Kind::MouseMove});
  listen(Event{Event::Kind::Wheel});
  EXPECT_TRUE(state().is_capturing());
  listen(button(false, Event::Button::Left));
  EXPECT_FALSE(state().is_capturing());
  EXPECT_EQ(page_calls(),
            (Strings{std::string(snippets::kCapturing), std::string(snippets::kCancelledTimeout)}));
  EXPECT_EQ(state().binding_token(), "mouse:1");
}

// Keys the two sources once named differently: a capture binds one name
// whichever source reports the press first, and the other report is the
// same press, not a push.
TEST_F(Input, CaptureBindsOneNameWhicheverSourceReportsFirst) {
  struct Case {
    std::uint32_t vk;
    const char* token;
  };
  // The first two codes have separate names for the two digits 5. The last two have no name of
  // their own and get their decimal code instead: 0x7C is 124 and 0x5C is 92.
  const Case keys[] = {{0x35, "key:Num5"}, {0x65, "key:Kp5"}, {0x7C, "key:Unknown124"}, {0x5C, "key:Unknown92"}};
  for (const Case& c : keys) {
    for (bool hook_first : {false, true}) {
      SCOPED_TRACE(std::string(c.token) + (hook_first ? ", hook first" : ", listener first"));
      state().begin_capture(the_app->app());
      // Whichever report comes first ends the capture and sets the binding. The second then
      // already matches the new binding, and would start a push if the token were not being
      // ignored until its release.
      if (hook_first) EXPECT_EQ(key_hook(input::kWmKeyDown, c.vk), HookResult::PassOn);
      listen(key(true, c.vk));
      if (!hook_first) EXPECT_EQ(key_hook(input::kWmKeyDown, c.vk), HookResult::PassOn);
      EXPECT_EQ(state().binding_token(), c.token);
      EXPECT_FALSE(the_app->pressed());
      listen(key(false, c.vk));
      key_hook(input::kWmKeyUp, c.vk);
      // The releases must clear the ignored token. If it stayed, later presses of the freshly
      // bound key would go on being ignored.
      EXPECT_EQ(the_app->ignored(), std::nullopt);
      EXPECT_FALSE(the_app->pressed());
    }
  }
}

// "key:Num1" is the main-block 1 for both sources, never the keypad 1.
TEST_F(Input, ABindingTalksOnlyOnItsOwnKey) {
  use_binding("key:Num1");
  // The press and release of 0x61 go through both sources, so the empty log shows that neither
  // takes it for the bound key. 0x31 then goes through the hook alone and gives exactly one push.
  listen(key(true, 0x61));
  EXPECT_EQ(key_hook(input::kWmKeyDown, 0x61), HookResult::PassOn);
  EXPECT_EQ(key_hook(input::kWmKeyUp, 0x61), HookResult::PassOn);
  listen(key(false, 0x61));
  EXPECT_TRUE(page_calls().empty());
  EXPECT_EQ(key_hook(input::kWmKeyDown, 0x31), HookResult::PassOn);
  EXPECT_EQ(key_hook(input::kWmKeyUp, 0x31), HookResult::PassOn);
  EXPECT_EQ(page_calls(), (Strings{kPress, kRelease}));
}

TEST_F(Input, KeyboardHookReportsNamedKeysAndNeverSwallows) {
  use_binding("key:Alt");
  // While Alt is held, Windows reports keys with the "sys" messages, so these have to count as
  // press and release too. WM_CHAR is neither, and a hook code other than kHcAction must be
  // ignored even with a key-down message: were the last call below taken, a second kPress would
  // end the list.
  EXPECT_EQ(key_hook(input::kWmSysKeyDown, 0xA4), HookResult::PassOn);
  EXPECT_EQ(key_hook(0x0102 /* WM_CHAR */, 0xA4), HookResult::PassOn);
  EXPECT_EQ(key_hook(input::kWmSysKeyUp, 0xA4), HookResult::PassOn);
  EXPECT_EQ(headless::inject_keyboard_hook(input::kWmKeyDown, 0xA4, /*code=*/3), HookResult::PassOn);
  EXPECT_EQ(page_calls(), (Strings{kPress, kRelease}));

  // Pause has a listener name only.
  use_binding("key:Pause");
  EXPECT_EQ(key_hook(input::kWmKeyDown, 0x13), HookResult::PassOn);
  EXPECT_TRUE(page_calls().empty());
  listen(key(true, 0x13));
  // The key is left down here. The next use_binding clears the pressed flag, so this does not
  // reach another test.
  EXPECT_EQ(page_calls(), Strings{kPress});
}

TEST_F(Input, SameEventFromBothSourcesCountsOnce) {
  use_binding("mouse:1");
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(headless::inject_side_button_both(true, 1), HookResult::Swallow);
    ASSERT_TRUE(headless::wait_for_input_delivered());
    EXPECT_EQ(headless::inject_side_button_both(false, 1), HookResult::Swallow);
    ASSERT_TRUE(headless::wait_for_input_delivered());
  }
  // Moves the mark, so the list compared at the end begins with the key rounds. Each of those
  // reports the press four times (two sources, with one repeat) and the release twice, yet must
  // give one kPress and one kRelease: 20 calls for 10 rounds.
  use_binding("key:F8");
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(headless::inject_key_both(true, 0x77), HookResult::PassOn);
    EXPECT_EQ(headless::inject_key_both(true, 0x77), HookResult::PassOn);  // auto-repeat
    ASSERT_TRUE(headless::wait_for_input_delivered());
    EXPECT_EQ(headless::inject_key_both(false, 0x77), HookResult::PassOn);
    ASSERT_TRUE(headless::wait_for_input_delivered());
  }
  Strings expected;
  for (int i = 0; i < 10; ++i) {
    expected.push_back(kPress);
    expected.push_back(kRelease);
  }
  EXPECT_EQ(page_calls(), expected);
}

// ---- Suppression decisions of the mouse hook ----

// Whose window is under the pointer, and so receives the button; the active
// window is always someone else's, which must not matter.
enum class Receiver { Own, Other, None };

// The decision and the page calls are separate results of one hook event. A press over the
// program's own window is reported but passed on, while a release without a push is swallowed but
// reported to nobody.
struct SwallowCase {
  const char* name;
  std::string binding;
  Receiver receiver;
  std::uintptr_t message;
  std::uint32_t mouse_data;
  int code;
  HookResult decision;
  Strings page_calls;
};

// googletest finds this by argument-dependent lookup and prints the case's name in failures, in
// place of the raw bytes of the struct.
void PrintTo(const SwallowCase& c, std::ostream* out) { *out << c.name; }

class Swallow : public Input, public testing::WithParamInterface<SwallowCase> {};

TEST_P(Swallow, Decides) {
  const SwallowCase& c = GetParam();
  use_binding(c.binding);
  // The foreground process is set so that consulting it would give the wrong answer. With no
  // window under the pointer, for example, the foreground is this program, yet the button must be
  // swallowed.
  switch (c.receiver) {
    case Receiver::Own:
      headless::set_pointer_process(platform::current_process_id());
      headless::set_foreground_process(kOtherProcess);
      break;
    case Receiver::Other:
      headless::set_pointer_process(kOtherProcess);
      headless::set_foreground_process(platform::current_process_id());
      break;
    case Receiver::None:
      headless::set_pointer_process(std::nullopt);
      headless::set_foreground_process(platform::current_process_id());
      break;
  }
  // No wait stands between the two checks: the test relies on the page call being logged by the
  // time the hook has answered.
  EXPECT_EQ(headless::inject_mouse_hook(c.message, c.mouse_data, c.code), c.decision);
  EXPECT_EQ(page_calls(), c.page_calls);
}

constexpr std::uint32_t kX1 = headless::xbutton_data(1), X2 = headless::xbutton_data(2);
constexpr int kAction = input::kHcAction;

// A swallow takes an action code, a side button message, the button the binding names and a
// pointer that is not over the program's own window. Most rows that pass on break one of these.
// The binding's text counts as written, so "mouse:01" does not match button 1, and a third side
// button is left alone even when "mouse:3" is bound. The row names become test names, so they must
// be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    MouseHook, Swallow,
    testing::Values(
        SwallowCase{"other_program_under_pointer", "mouse:1", Receiver::Other, input::kWmXButtonDown, kX1, kAction,
                    HookResult::Swallow, {kPress}},
        SwallowCase{"no_window_under_pointer", "mouse:1", Receiver::None, input::kWmXButtonDown, kX1, kAction,
                    HookResult::Swallow, {kPress}},
        SwallowCase{"own_window_under_pointer", "mouse:1", Receiver::Own, input::kWmXButtonDown, kX1, kAction, HookResult::PassOn,
                    {kPress}},
        SwallowCase{"release_alone_swallowed", "mouse:2", Receiver::Other, input::kWmXButtonUp, X2, kAction,
                    HookResult::Swallow, {}},
        SwallowCase{"other_side_button", "mouse:2", Receiver::Other, input::kWmXButtonDown, kX1, kAction,
                    HookResult::PassOn, {}},
        SwallowCase{"key_binding", "key:F8", Receiver::Other, input::kWmXButtonDown, kX1, kAction,
                    HookResult::PassOn, {}},
        SwallowCase{"leading_zero_never_matches", "mouse:01", Receiver::Other, input::kWmXButtonDown, kX1, kAction,
                    HookResult::PassOn, {}},
        SwallowCase{"third_side_button", "mouse:3", Receiver::Other, input::kWmXButtonDown,
                    headless::xbutton_data(3), kAction, HookResult::PassOn, {}},
        SwallowCase{"not_an_action", "mouse:1", Receiver::Other, input::kWmXButtonDown, kX1, 3, HookResult::PassOn, {}},
        SwallowCase{"primary_button", "mouse:1", Receiver::Other, input::kWmLButtonDown, kX1, kAction,
                    HookResult::PassOn, {}},
        SwallowCase{"motion", "mouse:1", Receiver::Other, input::kWmMouseMove, kX1, kAction, HookResult::PassOn, {}},
        SwallowCase{"wheel", "mouse:1", Receiver::Other, input::kWmMouseWheel, kX1, kAction, HookResult::PassOn, {}}),
    [](const testing::TestParamInfo<SwallowCase>& info) { return std::string(info.param.name); });

TEST_F(Input, PressAndReleaseAreDecidedSeparately) {
  headless::set_pointer_process(kOtherProcess);
  EXPECT_EQ(side_button_hook(true, 1), HookResult::Swallow);
  // The pointer moves onto the program's own window while the button is held. The release is
  // passed on there, but the push still has to end, so kRelease is sent all the same.
  headless::set_pointer_process(platform::current_process_id());
  EXPECT_EQ(side_button_hook(false, 1), HookResult::PassOn);
  EXPECT_EQ(page_calls(), (Strings{kPress, kRelease}));
}

TEST_F(Input, NothingIsSwallowedDuringACaptureButTheBindingPressIs) {
  use_binding("mouse:1");
  state().begin_capture(the_app->app());
  // Releases during a capture change nothing and reach the program in front,
  // the bound button's included.
  EXPECT_EQ(side_button_hook(false, 1), HookResult::PassOn);
  // Ends the first capture and moves the mark, so the list at the end of the test holds only the
  // second capture's kCapturing.
  use_binding("mouse:2");
  state().begin_capture(the_app->app());
  EXPECT_EQ(side_button_hook(false, 1), HookResult::PassOn);
  EXPECT_EQ(key_hook(input::kWmKeyUp, 0x1B), HookResult::PassOn);
  EXPECT_TRUE(state().is_capturing());
  // The press binds, which ends the capture before the swallow decision.
  EXPECT_EQ(side_button_hook(true, 1), HookResult::Swallow);
  EXPECT_EQ(state().binding_token(), "mouse:1");
  // Its release is the ignored token's: no push-to-talk, still swallowed.
  EXPECT_EQ(side_button_hook(false, 1), HookResult::Swallow);
  EXPECT_FALSE(the_app->pressed());
  EXPECT_EQ(the_app->ignored(), std::nullopt);
  EXPECT_EQ(page_calls(),
            (Strings{std::string(snippets::kCapturing), snippets::bound("mouse:1", "Mouse side button 1")}));
}

TEST_F(Input, SecondStartChangesNothing) {
  auto before = headless::hooks();
  suppress::start(the_app->app());
  EXPECT_TRUE(headless::wait_until([&] { return headless::hooks().waiting >= 1; }));
  auto after = headless::hooks();
  // Install counts are compared and not just installed flags, since a second installation would
  // leave a flag as it was.
  EXPECT_EQ(after.mouse_installs, before.mouse_installs);
  EXPECT_EQ(after.keyboard_installs, before.keyboard_installs);
  EXPECT_EQ(suppress::app_holder.get()->get_window("main"), the_app->app().get_window("main"));
}

// Listener, hooks and the main thread at once. Whatever the interleaving, the
// page hears press and release strictly in turn, nothing deadlocks and the
// binding in force is the one saved.
TEST_F(Input, ListenerHooksAndMainThreadAtOnce) {
  use_binding("mouse:1");
  constexpr int kRounds = 300;
  std::atomic<bool> stop{false};

  std::thread listener([&] {
    for (int i = 0; i < kRounds; ++i) {
      // Side buttons 1 and 2 take turns (i = 0 gives 1, i = 1 gives 2), in step with the hook
      // thread's rounds, so both sources report the same buttons.
      headless::inject_input(button(true, Event::Button::Other, 1 + i % 2));
      headless::inject_input(key(true, 0x77));
      headless::inject_input(button(false, Event::Button::Other, 1 + i % 2));
      headless::inject_input(key(false, 0x77));
    }
  });
  std::thread hooks([&] {
    for (int i = 0; i < kRounds; ++i) {
      // Only the presence of an answer is checked. The decision depends on the binding in force at
      // that instant, which the third thread keeps changing.
      EXPECT_TRUE(side_button_hook(true, 1 + i % 2).has_value());
      EXPECT_TRUE(key_hook(input::kWmKeyDown, 0x77).has_value());
      EXPECT_TRUE(side_button_hook(false, 1 + i % 2).has_value());
      EXPECT_TRUE(key_hook(input::kWmKeyUp, 0x77).has_value());
    }
  });
  std::thread main_calls([&] {
    static const char* tokens[] = {"mouse:1", "key:F8", "mouse:2", "mouse:left"};
    // Runs until the input threads are done, but for 3000 steps at most. Step i % 5 == 2 sets a
    // binding, and since 5 and 4 share no factor, i = 2, 7, 12, 17 reach tokens 2, 3, 0, 1: all
    // four come round every 20 steps.
    for (int i = 0; !stop && i < 10 * kRounds; ++i) {
      switch (i % 5) {
        case 0: headless::invoke("main", "get_ptt_binding"); break;
        case 1: headless::invoke("main", "start_ptt_capture"); break;
        case 2: headless::invoke("main", "set_ptt_binding", nlohmann::json{{"token", tokens[i % 4]}}); break;
        case 3:
          // The lambda holds its own copies of the app handle and of i, so it does not depend on
          // the loop variable. Presses and releases name crossing tokens: i = 3 presses F8 and i =
          // 4 releases mouse:1.
          headless::run_on_main([app = the_app->app(), i] { ptt::handle_token(app, i % 2 ? "key:F8" : "mouse:1", true); });
          break;
        case 4:
          headless::run_on_main([app = the_app->app(), i] { ptt::handle_token(app, i % 2 ? "key:F8" : "mouse:1", false); });
          break;
      }
    }
  });

  listener.join();
  hooks.join();
  // Set only after both input threads have ended, so that the binding changes overlap their input.
  stop = true;
  main_calls.join();
  // Injected events may still be queued when the injecting thread ends, and the counts below are
  // final only once these have been handled.
  ASSERT_TRUE(headless::wait_for_input_delivered());

  // Press and release snippets are sent after the lock, so two threads may
  // hand theirs over in either order; but each one stands for one change of
  // the press state.
  std::size_t presses = 0, releases = 0;
  for (const auto& call : page_calls()) {
    presses += call == kPress;
    releases += call == kRelease;
  }
  // Without this, a run in which no push ever happened would pass the balance check with 0 - 0.
  EXPECT_GT(presses, 0u);
  // The counts are unsigned, so one release too many wraps round to a huge number and fails as
  // well. With 41 presses and 40 releases the push must still be on.
  EXPECT_EQ(presses - releases, the_app->pressed() ? 1u : 0u) << presses << " presses, " << releases << " releases";

  // Quiet again, a change is in force, held in the settings and saved.
  auto result = headless::invoke("main", "set_ptt_binding", nlohmann::json{{"token", "key:F9"}});
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(state().binding_token(), "key:F9");
  {
    std::lock_guard lock(state().settings_mutex);
    EXPECT_EQ(state().settings.ptt_binding, "key:F9");
  }
  ASSERT_TRUE(the_app->saved());
  EXPECT_EQ(settings::Settings::load(the_app->settings_path).ptt_binding, "key:F9");
}

}  // namespace
