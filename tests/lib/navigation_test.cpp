// The navigation policy of the main window: origins, browser hand-off, other
// schemes, the capture path, and new-window requests.
#include <gmock/gmock.h>

#include "lib/browser_hand_off.hpp"
#include "lib/navigation_policy.hpp"
#include "lib/same_origin.hpp"
#include "shell_run.hpp"
#include "state/app_state.hpp"
#include "stderr_capture.hpp"

namespace shell_test {
namespace {

using Outcome = headless::NavigationOutcome;

TEST(SameOrigin, ComparesSchemeHostAndEffectivePort) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"https://parlora.example/parlora", "https://parlora.example/other?q#f", true},
      {"https://parlora.example/", "https://PARLORA.Example/", true},
      {"https://parlora.example/", "https://parlora.example:443/", true},
      {"http://parlora.example/", "http://parlora.example:80/", true},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/x", true},
      {"https://parlora.example/", "http://parlora.example/", false},
      {"https://parlora.example/", "https://eu.parlora.example/", false},
      {"https://parlora.example/", "https://parlora.example:8443/", false},
      {"http://127.0.0.1:8080/", "http://127.0.0.1/", false},
      {"http://127.0.0.1/", "http://localhost/", false},
      {"http://[::1]:8080/", "http://[0:0::1]:8080/", true},
      {"file:///a", "file:///b", true},
      {"mailto:a@example", "mailto:b@example", true},
      {"https://parlora.example/", "mailto:a@parlora.example", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    auto a = url::Url::parse(c.a);
    auto b = url::Url::parse(c.b);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(lib::is_same_origin(*a, *b), c.same);
    EXPECT_EQ(lib::is_same_origin(*b, *a), c.same);
  }
}

class Navigation : public ShellRun {
 protected:
  void SetUp() override {
    ShellRun::SetUp();
    write_base_url("https://parlora.example.test/team");
    start();
    ASSERT_TRUE(headless::wait_for_navigations_settled("main"));
  }

  std::shared_ptr<state::AppState> state() { return state::AppState::of(*app_); }

  // The addresses handed to the browser after the first `before`: exactly
  // `expected`, or none.
  static void expect_opened_since(std::size_t before, const std::optional<std::string>& expected) {
    auto opened = headless::opened_urls();
    std::vector<std::string> added(opened.begin() + before, opened.end());
    if (expected) {
      EXPECT_THAT(added, ::testing::ElementsAre(*expected));
    } else {
      EXPECT_THAT(added, ::testing::IsEmpty());
    }
  }
};

TEST_F(Navigation, OriginStep) {
  struct Case {
    std::string target;
    Outcome outcome;
    std::optional<std::string> opened;  // what the browser was given
  };
  const Case cases[] = {
      {"https://parlora.example.test/team/parlora", Outcome::Allowed, {}},
      {"https://parlora.example.test/rooms/42?x=1#top", Outcome::Allowed, {}},
      {"https://PARLORA.example.test/anywhere", Outcome::Allowed, {}},
      {"https://parlora.example.test:443/explicit-port", Outcome::Allowed, {}},
      {"http://parlora.example.test/team/parlora", Outcome::Cancelled, "http://parlora.example.test/team/parlora"},
      {"https://eu.parlora.example.test/", Outcome::Cancelled, "https://eu.parlora.example.test/"},
      {"https://parlora.example.test:8443/x", Outcome::Cancelled, "https://parlora.example.test:8443/x"},
      {"https://elsewhere.example/a b?q=1#f", Outcome::Cancelled, "https://elsewhere.example/a%20b?q=1#f"},
      {"https://elsewhere.example/__nuvra_ptt_capture?capture=1", Outcome::Cancelled,
       "https://elsewhere.example/__nuvra_ptt_capture?capture=1"},
      {"mailto:someone@example.com", Outcome::Cancelled, {}},
      {"data:text/html,hello", Outcome::Cancelled, {}},
      {"file:///etc/hostname", Outcome::Cancelled, {}},
      {"blob:https://parlora.example.test/5b8c", Outcome::Cancelled, {}},
      {"javascript:alert(1)", Outcome::Cancelled, {}},
      {"nuvra-parlora://open", Outcome::Cancelled, {}},
      {"about:blank", Outcome::Allowed, {}},
      {"about:srcdoc", Outcome::Allowed, {}},
      {"not a url", Outcome::Cancelled, {}},
  };
  std::uint64_t click = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto opened_before = headless::opened_urls().size();
    // Each one a link the user clicked.
    EXPECT_EQ(headless::navigate_page("main", {c.target, ++click}), c.outcome);
    expect_opened_since(opened_before, c.opened);
  }
  EXPECT_FALSE(state()->is_capturing()) << "a capture path on another origin is not a capture request";
}

// The backend asks `allows` first, for frames too: it must agree with the
// handler and set nothing in motion.
TEST_F(Navigation, AllowsAgreesWithTheHandlerWithoutActing) {
  auto main_url = url::Url::parse("https://parlora.example.test/team/parlora");
  ASSERT_TRUE(main_url);
  const lib::NavigationPolicy policy(*app_, *main_url);
  const std::pair<const char*, bool> cases[] = {
      {"https://parlora.example.test/rooms/42?x=1#top", true},
      {"about:blank", true},
      {"https://parlora.example.test/__nuvra_ptt_capture/", true},
      {"https://elsewhere.example/", false},
      {"http://parlora.example.test/team/parlora", false},
      {"mailto:someone@example.com", false},
      {"data:text/html,hello", false},
      {"https://parlora.example.test//oidc/google/start?x=1", false},
      {"https://parlora.example.test/__nuvra_ptt_capture?capture=1", false},
      {"not a url", false},
  };
  for (const auto& [target, allowed] : cases) {
    SCOPED_TRACE(target);
    const auto opened_before = headless::opened_urls().size();
    EXPECT_EQ(policy.allows(target), allowed);
    EXPECT_EQ(headless::opened_urls().size(), opened_before);
    EXPECT_FALSE(state()->is_capturing());
    EXPECT_FALSE(state()->signin_in_progress.load());
  }
  for (const auto& [target, allowed] : cases) {
    if (!allowed) continue;
    EXPECT_EQ(headless::navigate_page("main", target), Outcome::Allowed) << target;
  }
}

TEST_F(Navigation, BrowserThatCannotStartIsDroppedSilently) {
  headless::set_open_in_browser_failure("no browser here");
  test_support::StderrCapture captured_stderr;
  EXPECT_EQ(headless::navigate_page("main", "https://elsewhere.example/"), Outcome::Cancelled);
  EXPECT_EQ(captured_stderr.text(), "");
  EXPECT_EQ(headless::window("main")->current_url, "https://parlora.example.test/team/parlora");
}

TEST_F(Navigation, CapturePathIsExactAndAtTheRoot) {
  struct Case {
    std::string target;
    Outcome outcome;
  };
  const Case cases[] = {
      {"https://parlora.example.test/__nuvra_ptt_capture", Outcome::Cancelled},
      {"https://parlora.example.test/__nuvra_ptt_capture?", Outcome::Cancelled},
      {"https://parlora.example.test/__nuvra_ptt_capture#frag", Outcome::Cancelled},
      {"https://parlora.example.test/__nuvra_ptt_capture/", Outcome::Allowed},
      {"https://parlora.example.test/team/__nuvra_ptt_capture", Outcome::Allowed},
      {"https://parlora.example.test/__NUVRA_PTT_CAPTURE", Outcome::Allowed},
      // Compared in percent-encoded form.
      {"https://parlora.example.test/__nuvra%5Fptt_capture", Outcome::Allowed},
      {"https://parlora.example.test//__nuvra_ptt_capture", Outcome::Allowed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(headless::navigate_page("main", c.target), c.outcome);
  }
  EXPECT_FALSE(state()->is_capturing());
  EXPECT_EQ(state()->binding_token(), "mouse:1");
}

TEST_F(Navigation, CaptureFlagStartsACapture) {
  struct Case {
    std::string query;
    bool capturing;
  };
  const Case cases[] = {
      {"", false},
      {"?capture=0", false},
      {"?capture=yes", false},
      {"?capture=", false},
      {"?capture=1&capture=0", false},
      {"?other=1", false},
      {"?capture=0&capture=1", true},
      {"?capture=1", true},
      {"?x=2&capture=1#f", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    if (state()->is_capturing()) state()->cancel_capture(*app_);
    EXPECT_EQ(headless::navigate_page("main", "https://parlora.example.test/__nuvra_ptt_capture" + c.query),
              Outcome::Cancelled);
    EXPECT_EQ(state()->is_capturing(), c.capturing);
  }
  EXPECT_EQ(headless::window("main")->current_url, "https://parlora.example.test/team/parlora")
      << "the page stays in place";
}

TEST_F(Navigation, CaptureRequestDuringACaptureRestartsIt) {
  ASSERT_EQ(headless::navigate_page("main", "https://parlora.example.test/__nuvra_ptt_capture?capture=1"),
            Outcome::Cancelled);
  auto started = [this] {
    std::lock_guard lock(state()->capture_mutex);
    return state()->capture ? std::optional(state()->capture->started) : std::nullopt;
  };
  auto first = started();
  ASSERT_TRUE(first);
  auto evals_before = headless::evals("main").size();

  ASSERT_EQ(headless::navigate_page("main", "https://parlora.example.test/__nuvra_ptt_capture?capture=1"),
            Outcome::Cancelled);
  auto second = started();
  ASSERT_TRUE(second);
  EXPECT_GT(*second, *first) << "a new start instant";
  EXPECT_GT(headless::evals("main").size(), evals_before) << "the page hears about the new capture";
}

TEST_F(Navigation, TokenWithoutCaptureIsBoundPercentDecoded) {
  ASSERT_EQ(headless::navigate_page("main", "https://parlora.example.test/__nuvra_ptt_capture?token=key%3AF8"),
            Outcome::Cancelled);
  EXPECT_EQ(state()->binding_token(), "key:F8");

  // A token beats the capture flag, and the last token wins.
  ASSERT_EQ(headless::navigate_page(
                "main", "https://parlora.example.test/__nuvra_ptt_capture?capture=1&token=key:F7&token=key%3AF9"),
            Outcome::Cancelled);
  EXPECT_EQ(state()->binding_token(), "key:F9");
  EXPECT_FALSE(state()->is_capturing());

  ASSERT_TRUE(state()->settings_writer.wait_until_written(std::chrono::seconds(10)));
  std::ifstream saved(config_dir() / "settings.json");
  std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_THAT(text, ::testing::HasSubstr("\"key:F9\""));
}

TEST_F(Navigation, UnusableTokenIsReportedAndChangesNothing) {
  auto evals_before = headless::evals("main").size();
  ASSERT_EQ(headless::navigate_page("main", "https://parlora.example.test/__nuvra_ptt_capture?token=mouse%3Aleft"),
            Outcome::Cancelled);
  EXPECT_EQ(state()->binding_token(), "mouse:1");
  auto scripts = headless::evals("main");
  ASSERT_GT(scripts.size(), evals_before);
  EXPECT_THAT(scripts.back(), ::testing::HasSubstr("Mouse left/right/middle cannot be used as push-to-talk."));
}

TEST_F(Navigation, TokenDuringACaptureActsAsAKeyPress) {
  ASSERT_EQ(headless::navigate_page("main", "https://parlora.example.test/__nuvra_ptt_capture?capture=1"),
            Outcome::Cancelled);
  ASSERT_TRUE(state()->is_capturing());
  ASSERT_EQ(headless::navigate_page("main", "https://parlora.example.test/__nuvra_ptt_capture?token=key%3AEscape"),
            Outcome::Cancelled);
  EXPECT_FALSE(state()->is_capturing()) << "Escape cancels the capture";
  EXPECT_EQ(state()->binding_token(), "mouse:1") << "and binds nothing";

  // Without a capture the same token becomes the binding.
  ASSERT_EQ(headless::navigate_page("main", "https://parlora.example.test/__nuvra_ptt_capture?token=key%3AEscape"),
            Outcome::Cancelled);
  EXPECT_EQ(state()->binding_token(), "key:Escape");
}

TEST_F(Navigation, NewWindowRequestsNeverOpenAWindow) {
  struct Case {
    std::string target;
    std::optional<std::string> opened;
  };
  const Case cases[] = {
      {"https://elsewhere.example/page", "https://elsewhere.example/page"},
      {"https://parlora.example.test/team/help", "https://parlora.example.test/team/help"},
      {"http://parlora.example.test/x y", "http://parlora.example.test/x%20y"},
      {"mailto:someone@example.com", {}},
      {"about:blank", {}},
      {"javascript:void(0)", {}},
      {"file:///etc/hostname", {}},
      {"", {}},
  };
  std::uint64_t click = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto opened_before = headless::opened_urls().size();
    ASSERT_TRUE(headless::request_new_window("main", {c.target, ++click}));
    expect_opened_since(opened_before, c.opened);
  }
  EXPECT_THAT(headless::window_labels(), ::testing::ElementsAre("main"));
  EXPECT_EQ(headless::window("main")->current_url, "https://parlora.example.test/team/parlora");
}

// What a frame might have asked for (the backend cannot tell it from the
// page) gets nothing only the page may have.
TEST_F(Navigation, MaybeFromAFrameGetsNoSpecialAddressAndNoBrowserWithoutAClick) {
  struct Case {
    const char* target;
    std::uint64_t activation;
    Outcome outcome;
    std::optional<std::string> opened;
  };
  const Case cases[] = {
      {"https://parlora.example.test/rooms/1", 0, Outcome::Allowed, {}},
      {"about:blank", 0, Outcome::Allowed, {}},
      {"https://parlora.example.test/__nuvra_ptt_capture?token=key%3AA", 0, Outcome::Cancelled, {}},
      {"https://parlora.example.test/__nuvra_ptt_capture?token=key%3AA", 1, Outcome::Cancelled, {}},
      {"https://parlora.example.test/__nuvra_ptt_capture?capture=1", 2, Outcome::Cancelled, {}},
      {"https://parlora.example.test/oidc/google/start", 3, Outcome::Cancelled, {}},
      {"https://ads.example/landing", 0, Outcome::Cancelled, {}},
      {"https://ads.example/clicked", 4, Outcome::Cancelled, "https://ads.example/clicked"},
  };
  const std::string binding = state()->binding_token();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    platform::NavigationRequest request(c.target, c.activation);
    request.maybe_from_frame = true;
    auto opened_before = headless::opened_urls().size();
    EXPECT_EQ(headless::navigate_page("main", request), c.outcome);
    expect_opened_since(opened_before, c.opened);
  }
  EXPECT_EQ(state()->binding_token(), binding);
  EXPECT_FALSE(state()->is_capturing());
  EXPECT_FALSE(state()->signin_in_progress.load());
}

// The page is sent to the service's own address by a document of another
// origin (a frame): that is no capture and no sign-in; other addresses
// follow the usual rules.
TEST_F(Navigation, SpecialAddressesAskedForByAnotherOriginDoNothing) {
  const std::string binding = state()->binding_token();
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://parlora.example.test/__nuvra_ptt_capture?token=key%3AA", {}},
      {"https://parlora.example.test/__nuvra_ptt_capture?capture=1", {}},
      {"https://parlora.example.test/oidc/google/start", {}},
      {"https://elsewhere.example/", "https://elsewhere.example/"},
  };
  std::uint64_t click = 0;
  for (const auto& [target, opened] : cases) {
    SCOPED_TRACE(target);
    platform::NavigationRequest request(target, ++click);
    request.from_other_origin = true;
    auto opened_before = headless::opened_urls().size();
    EXPECT_EQ(headless::navigate_page("main", request), Outcome::Cancelled);
    expect_opened_since(opened_before, opened);
  }
  EXPECT_EQ(state()->binding_token(), binding);
  EXPECT_FALSE(state()->is_capturing());
  EXPECT_FALSE(state()->signin_in_progress.load());
}

// One click, however many windows and navigations the page makes of it,
// opens one address; without clicks a few get through, then one line says so.
TEST_F(Navigation, TheBrowserGetsOneAddressPerClickAndFewWithoutOne) {
  test_support::StderrCapture captured;
  const auto opened_before = headless::opened_urls().size();
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(headless::request_new_window("main", {"https://ads.example/w" + std::to_string(i), 7}));
    EXPECT_EQ(headless::navigate_page("main", {"https://ads.example/n" + std::to_string(i), 7}), Outcome::Cancelled);
  }
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(headless::navigate_page("main", "https://ads.example/flood" + std::to_string(i)), Outcome::Cancelled);
    // A new window without a user action never gets through, as pop-ups.
    ASSERT_TRUE(headless::request_new_window("main", "https://ads.example/popup" + std::to_string(i)));
  }
  // The next click is a new user action.
  ASSERT_TRUE(headless::request_new_window("main", {"https://elsewhere.example/next-click", 8}));
  auto opened = headless::opened_urls();
  EXPECT_THAT(std::vector<std::string>(opened.begin() + opened_before, opened.end()),
              ::testing::ElementsAre("https://ads.example/w0", "https://ads.example/flood0",
                                     "https://ads.example/flood1", "https://elsewhere.example/next-click"));
  // One line for each run of refusals: after the click, and around the two
  // navigations the flood had.
  const std::string line = "not opened in the browser: the page asked for more addresses than user actions allow\n";
  EXPECT_EQ(captured.text(), line + line + line);
}

TEST(BrowserHandOff, WithoutUserActionsABurstThenOneEveryFewSeconds) {
  using namespace std::chrono_literals;
  lib::BrowserHandOff::Clock::time_point now{};
  std::vector<std::string> opened;
  lib::BrowserHandOff hand_off([&](const std::string& url) { opened.push_back(url); }, [&] { return now; });
  test_support::StderrCapture captured;
  struct Step {
    lib::BrowserHandOff::Clock::duration later;
    std::uint64_t activation;
    bool handed;
  };
  const Step steps[] = {
      {0s, 0, true}, {0s, 0, true}, {0s, 0, false}, {4s, 0, false},  // a burst of two, then nothing
      {1s, 0, true}, {1s, 0, false},                                   // one more after five seconds
      {0s, 3, true}, {0s, 3, false}, {0s, 2, false},                   // a user action, once; an older one never
      {0s, 4, true},                                                    // the next one
      {60s, 0, true}, {0s, 0, true}, {0s, 0, false},                   // a quiet minute fills the burst, no more
  };
  int i = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE("step " + std::to_string(i++));
    now += step.later;
    EXPECT_EQ(hand_off.open("https://a.example/" + std::to_string(i), step.activation), step.handed);
  }
  EXPECT_EQ(opened.size(), 7u);
  // One line for each run of refusals.
  const std::string line = "not opened in the browser: the page asked for more addresses than user actions allow\n";
  EXPECT_EQ(captured.text(), line + line + line + line);
  // New windows: only with a user action.
  EXPECT_FALSE(hand_off.open("https://a.example/popup", 0, lib::BrowserHandOff::Without::Refused));
  EXPECT_TRUE(hand_off.open("https://a.example/popup", 5, lib::BrowserHandOff::Without::Refused));
}

}  // namespace
}  // namespace shell_test
