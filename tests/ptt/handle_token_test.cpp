/*
 * Feeds press and release tokens to ptt::handle_token and checks what they do to the binding, the
 * pressed flag, the ignored token and the page. The first half runs without a capture: a table
 * sets the state by hand, sends one token and compares everything afterwards, and a few tests send
 * sequences or force a release. The second half uses a fixture that begins captures and moves the
 * app's clock by hand, to see which events bind, cancel, time out or are refused. The list of page
 * calls grows through a whole test, so the fixture remembers where the current capture began.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ptt/ptt.hpp"
#include "ptt/snippets.hpp"
#include "ptt_app.hpp"

namespace {

namespace snippets = ptt::snippets;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

settings::Settings with_binding(const std::string& binding) {
  return settings::Settings{"https://voice.example.org", binding};
}

// Writes the flag directly under its mutex, without a page call, so that a case's page calls come
// from handle_token alone.
void set_pressed(state::AppState& s, bool value) {
  std::lock_guard lock(s.ptt_mutex);
  s.ptt_state.pressed = value;
}

// The ignored token has a mutex of its own, apart from the one for the pressed flag.
void set_ignored(state::AppState& s, std::optional<std::string> token) {
  std::lock_guard lock(s.ignore_mutex);
  s.ignore_until_release = std::move(token);
}

std::string binding_of(state::AppState& s) { return s.binding_token(); }

// ---- Outside a capture: one row of the transition table per case ----

struct PushCase {
  // Also the last part of the test's name, so GoogleTest allows only letters, digits and
  // underscores here, and no name twice.
  const char* name;
  bool pressed_before;
  // nullopt when no token is being ignored.
  std::optional<std::string> ignored_before;
  std::string token;
  bool press;
  bool pressed_after;
  std::optional<std::string> ignored_after;
  // The full list in order; empty means that the page must hear nothing.
  Strings page_calls;
};

// GoogleTest finds this by argument-dependent lookup. Without it, it would print the bytes of the
// object, pointers included.
void PrintTo(const PushCase& c, std::ostream* out) { *out << c.name; }

class PushTest : public testing::TestWithParam<PushCase> {};

TEST_P(PushTest, FollowsTheTransitionTable) {
  const PushCase& c = GetParam();
  PttApp app({with_binding("key:F8")});
  set_pressed(app.state(), c.pressed_before);
  set_ignored(app.state(), c.ignored_before);

  ptt::handle_token(app.app(), c.token, c.press);

  EXPECT_EQ(app.pressed(), c.pressed_after);
  EXPECT_EQ(app.ignored(), c.ignored_after);
  EXPECT_EQ(app.evals(), c.page_calls);
  // Outside a capture, no case may change the binding.
  EXPECT_EQ(binding_of(app.state()), "key:F8");
}

const std::string kPress(snippets::kPress), kRelease(snippets::kRelease);

// In ignored_bound_key_release a push is running and F8 is ignored as well: the release only
// clears the ignored token, so pressed stays true and the page hears nothing. In
// other_key_while_pressed, letting go of F9 touches neither the push nor the ignored key:A.
INSTANTIATE_TEST_SUITE_P(
    NoCapture, PushTest,
    testing::Values(
        PushCase{"ignored_press", false, "key:A", "key:A", true, false, "key:A", {}},
        PushCase{"ignored_release_clears", false, "key:A", "key:A", false, false, std::nullopt, {}},
        // The ignored row comes first even for the bound key.
        PushCase{"ignored_bound_key_press", false, "key:F8", "key:F8", true, false, "key:F8", {}},
        PushCase{"ignored_bound_key_release", true, "key:F8", "key:F8", false, true, std::nullopt, {}},
        PushCase{"press_starts", false, std::nullopt, "key:F8", true, true, std::nullopt, {kPress}},
        PushCase{"repeat_press_nothing", true, std::nullopt, "key:F8", true, true, std::nullopt, {}},
        PushCase{"release_ends", true, std::nullopt, "key:F8", false, false, std::nullopt, {kRelease}},
        PushCase{"release_unpressed_nothing", false, std::nullopt, "key:F8", false, false, std::nullopt, {}},
        PushCase{"other_key_while_pressed", true, "key:A", "key:F9", false, true, "key:A", {}},
        PushCase{"other_key_press", false, std::nullopt, "key:F9", true, false, std::nullopt, {}},
        // Byte-equal comparison: another letter case is another key.
        PushCase{"case_differs", false, std::nullopt, "key:f8", true, false, std::nullopt, {}}),
    [](const testing::TestParamInfo<PushCase>& info) { return std::string(info.param.name); });

TEST(Push, AutoRepeatGivesOnePressAndOneRelease) {
  PttApp app({with_binding("mouse:1")});
  // The first press starts the push; the other 24 find it running and do nothing. The same goes
  // for the second release at the end.
  for (int i = 0; i < 25; ++i) ptt::handle_token(app.app(), "mouse:1", true);
  ptt::handle_token(app.app(), "key:Space", true);
  ptt::handle_token(app.app(), "key:Space", false);
  ptt::handle_token(app.app(), "mouse:1", false);
  ptt::handle_token(app.app(), "mouse:1", false);
  EXPECT_EQ(app.evals(), (Strings{kPress, kRelease}));
}

// Without the window there is no page to tell, but the pressed flag must follow the key all the
// same.
TEST(Push, WithoutMainWindowStateStillChanges) {
  PttApp app({with_binding("key:F8"), /*main_window=*/false});
  ptt::handle_token(app.app(), "key:F8", true);
  EXPECT_TRUE(app.pressed());
  ptt::release_microphone(app.app());
  EXPECT_FALSE(app.pressed());
}

// With no state registered there is no flag to clear, yet the page may still have its microphone
// on, so the call must get past the null state and send the release.
TEST(Push, ForcedReleaseWithoutStateStillTellsThePage) {
  PttApp app({with_binding("key:F8"), /*main_window=*/true, /*register_state=*/false});
  ASSERT_EQ(state::AppState::of(app.app()), nullptr);
  ptt::release_microphone(app.app());
  EXPECT_EQ(app.evals(), Strings{kRelease});
}

TEST(Push, ForcedReleaseAlwaysTellsThePage) {
  PttApp app({with_binding("key:F8")});
  // Nothing is pressed here and the page is told even so, unlike a key's release, which stays
  // silent when no push is running.
  ptt::release_microphone(app.app());
  ptt::handle_token(app.app(), "key:F8", true);
  ptt::release_microphone(app.app());
  EXPECT_FALSE(app.pressed());
  // The real release afterwards changes nothing.
  ptt::handle_token(app.app(), "key:F8", false);
  EXPECT_EQ(app.evals(), (Strings{kRelease, kPress, kRelease}));
}

// ---- During a capture ----

class CaptureTest : public testing::Test {
 protected:
  // Starts from a mouse button, so a key that gets bound always shows as a change and an unbound
  // ending as mouse:1.
  CaptureTest() : app_({with_binding("mouse:1")}) {}

  void begin() {
    app_.state().begin_capture(app_.app());
    // Taken after begin_capture, so the calls it makes itself, kCapturing and perhaps a kRelease
    // before it, are left out.
    start_ = app_.evals().size();
  }
  // Keeps the list in one local, because both iterators must belong to the same container.
  Strings page_calls_since_begin() const {
    auto all = app_.evals();
    return Strings(all.begin() + static_cast<std::ptrdiff_t>(start_), all.end());
  }
  // The start time of the running capture, copied out under its mutex; nullopt when none is
  // running.
  std::optional<state::Clock::time_point> started() {
    std::lock_guard lock(app_.state().capture_mutex);
    if (!app_.state().capture) return std::nullopt;
    return app_.state().capture->started;
  }
  void token(const std::string& t, bool press) { ptt::handle_token(app_.app(), t, press); }

  PttApp app_;
  std::size_t start_ = 0;
};

// These name a reason and differ from the plain kCancelled, so the tests can tell which way a
// capture ended.
const std::string kTimeout(snippets::kCancelledTimeout), kEscape(snippets::kCancelledEscape);

TEST_F(CaptureTest, BeginningShowsTheWindowAndTellsThePage) {
  begin();
  ASSERT_TRUE(app_.state().is_capturing());
  EXPECT_EQ(app_.evals(), Strings{std::string(snippets::kCapturing)});
  auto window = platform::headless::window("main");
  ASSERT_TRUE(window);
  // Compared as a list, so the order counts: shown, restored from minimized, and focused last.
  EXPECT_EQ(window->calls, (Strings{"show", "unminimize", "set_focus"}));
}

TEST_F(CaptureTest, PressBindsAndIgnoresTheKeyUntilReleased) {
  begin();
  token("key:F8", true);
  EXPECT_FALSE(app_.state().is_capturing());
  EXPECT_EQ(binding_of(app_.state()), "key:F8");
  // The key is still held down at this point. Its auto-repeat now matches the new binding and
  // would start a push at once if it were not ignored until the release.
  EXPECT_EQ(app_.ignored(), "key:F8");
  EXPECT_EQ(page_calls_since_begin(), Strings{snippets::bound("key:F8", "Key F8")});
  ASSERT_TRUE(app_.saved());
  EXPECT_EQ(settings::Settings::load(app_.settings_path).ptt_binding, "key:F8");

  token("key:F8", true);  // auto-repeat
  token("key:F8", true);
  token("key:F8", false);  // letting go
  EXPECT_FALSE(app_.pressed());
  EXPECT_EQ(app_.ignored(), std::nullopt);
  EXPECT_EQ(page_calls_since_begin().size(), 1u);

  token("key:F8", true);  // the next push
  EXPECT_TRUE(app_.pressed());
  EXPECT_EQ(page_calls_since_begin().back(), kPress);
}

// The ignored token is compared as raw text, while the binding holds the canonical form. Here
// key:Ctrl equals the binding but not the ignored text, so it starts a push.
TEST_F(CaptureTest, IgnoresTheTokenAsReceivedNotItsCanonicalText) {
  begin();
  token(" key : controlleft ", true);  // as a page may send it by navigation
  EXPECT_EQ(binding_of(app_.state()), "key:Ctrl");
  EXPECT_EQ(app_.ignored(), " key : controlleft ");
  // The real key's token is not the ignored one: it pushes at once.
  token("key:Ctrl", true);
  EXPECT_TRUE(app_.pressed());
}

// An event exactly kCaptureTimeout after the start still binds; the next test adds one nanosecond
// and the capture is over.
TEST_F(CaptureTest, TimeLimitIsInclusiveToTheNanosecond) {
  begin();
  app_.clock->advance(ptt::kCaptureTimeout);
  token("key:F8", true);
  EXPECT_EQ(binding_of(app_.state()), "key:F8");
}

TEST_F(CaptureTest, FirstEventPastTheLimitEndsItUnbound) {
  // A release normally does nothing during a capture, but past the limit it ends it like a press
  // does. The late event is used up by that: F9 is not bound.
  for (bool press : {true, false}) {
    SCOPED_TRACE(press ? "press" : "release");
    begin();
    app_.clock->advance(ptt::kCaptureTimeout + 1ns);
    token("key:F9", press);
    EXPECT_FALSE(app_.state().is_capturing());
    EXPECT_EQ(binding_of(app_.state()), "mouse:1");
    EXPECT_EQ(page_calls_since_begin(), Strings{kTimeout});
  }
}

// The limit is looked at only when an event arrives, no timer runs. Even after 30 seconds the
// capture is still on, and cancelling it gives no timeout text.
TEST_F(CaptureTest, NoEventMeansNoTimeoutYet) {
  begin();
  app_.clock->advance(30s);
  EXPECT_TRUE(app_.state().is_capturing());
  // Cancelling then gives a plain 'cancelled', without a reason.
  app_.state().cancel_capture(app_.app());
  EXPECT_EQ(page_calls_since_begin(), Strings{std::string(snippets::kCancelled)});
}

TEST_F(CaptureTest, EscapeCancelsAndCannotBeCaptured) {
  begin();
  token("key:Escape", false);  // releases do nothing, Escape's included
  EXPECT_TRUE(app_.state().is_capturing());
  token("key:Escape", true);
  EXPECT_FALSE(app_.state().is_capturing());
  EXPECT_EQ(binding_of(app_.state()), "mouse:1");
  // Nothing was bound, so there is no key whose repeats would have to be held back.
  EXPECT_EQ(app_.ignored(), std::nullopt);
  EXPECT_EQ(page_calls_since_begin(), Strings{kEscape});
  EXPECT_FALSE(std::filesystem::exists(app_.settings_path));
}

TEST_F(CaptureTest, RefusedButtonKeepsTheCaptureThenSideButtonBinds) {
  begin();
  auto first = started();
  app_.clock->advance(3s);
  token("mouse:left", true);
  EXPECT_TRUE(app_.state().is_capturing());
  EXPECT_EQ(started(), first) << "a refused press must not restart the time limit";
  // Only a press can bind, so this release leaves the capture waiting.
  token("mouse:2", false);
  EXPECT_TRUE(app_.state().is_capturing());
  token("mouse:2", true);
  EXPECT_EQ(binding_of(app_.state()), "mouse:2");
  EXPECT_EQ(page_calls_since_begin(),
            (Strings{snippets::capture_error("Mouse left/right/middle cannot be used as push-to-talk."),
                     snippets::bound("mouse:2", "Mouse side button 2")}));
  // The refused press also did not count against the limit.
  app_.state().begin_capture(app_.app());
  // Both steps count from the same start, five seconds in all, and the side button still binds.
  app_.clock->advance(2s);
  token("mouse:right", true);
  app_.clock->advance(3s);
  token("mouse:1", true);
  EXPECT_EQ(binding_of(app_.state()), "mouse:1");
}

// A token that cannot be read is treated like a refused button: the page gets an explanation and
// the capture goes on, so that the user can try another key.
TEST_F(CaptureTest, UnusableTokenExplainsItself) {
  begin();
  token("key:not valid", true);
  EXPECT_TRUE(app_.state().is_capturing());
  EXPECT_EQ(page_calls_since_begin(),
            Strings{snippets::capture_error("That key/button could not be captured. Try another.")});
}

// A release during a capture is not passed on, so a push running when the
// capture begins ends right then, whichever way the capture ends.
TEST_F(CaptureTest, BeginningWhilePushingReleasesFirst) {
  struct Ending {
    const char* name;
    std::function<void()> end;
    Strings page_calls;
  };
  const Ending endings[] = {
      {"binds", [&] { token("key:F8", true); }, {snippets::bound("key:F8", "Key F8")}},
      {"escape", [&] { token("key:Escape", true); }, {kEscape}},
      {"timeout", [&] { app_.clock->advance(ptt::kCaptureTimeout + 1ns); token("key:F9", false); }, {kTimeout}},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    // The first ending leaves key:F8 bound, so each round binds mouse:1 again; otherwise the press
    // below would start no push.
    app_.state().set_binding(app_.app(), *ptt::parse_bindable("mouse:1"));
    token("mouse:1", true);
    ASSERT_TRUE(app_.pressed());
    // Counted before begin(), because the release to be checked is sent while the capture begins,
    // ahead of the point that begin() remembers.
    std::size_t before = app_.evals().size();
    begin();
    EXPECT_FALSE(app_.pressed());
    auto all = app_.evals();
    // The release has to reach the page before it is told of the capture.
    EXPECT_EQ(Strings(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
              (Strings{kRelease, std::string(snippets::kCapturing)}));
    token("mouse:1", false);  // letting go during the capture changes nothing
    ending.end();
    EXPECT_FALSE(app_.pressed());
    EXPECT_EQ(page_calls_since_begin(), ending.page_calls);
  }
}

TEST_F(CaptureTest, BeginningClearsTheIgnoredToken) {
  begin();
  token("key:F8", true);
  ASSERT_EQ(app_.ignored(), "key:F8");
  // F8 was never let go, so it is still ignored when this capture begins, and beginning must clear
  // that.
  begin();
  EXPECT_EQ(app_.ignored(), std::nullopt);
  // Ends the second capture without binding, so F8 from the first one stays bound and the next
  // press can push.
  token("key:Escape", true);
  token("key:F8", true);
  EXPECT_TRUE(app_.pressed()) << "F8 is no longer ignored";
}

// Binds without a capture, but by the same rules: a refused button is explained to the page and
// changes nothing, and a usable token is stored and announced in its canonical form.
TEST_F(CaptureTest, BindFromWeb) {
  ptt::bind_from_web(app_.app(), "mouse:left");
  EXPECT_EQ(binding_of(app_.state()), "mouse:1");
  ptt::bind_from_web(app_.app(), " key : controlleft ");
  EXPECT_EQ(binding_of(app_.state()), "key:Ctrl");
  EXPECT_EQ(app_.evals(), (Strings{snippets::capture_error("Mouse left/right/middle cannot be used as push-to-talk."),
                                   snippets::bound("key:Ctrl", "Ctrl")}));
}

}  // namespace
