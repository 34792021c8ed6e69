// The two ways a sign-in starts: the page navigating to the service's start
// address, and the tray's "Sign in…" item.
#include <future>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lib/native_signin_start.hpp"
#include "lib/navigation_policy.hpp"
#include "signin_fixture.hpp"
#include "tray/menu.hpp"
#include "url/url.hpp"

using namespace std::chrono_literals;
using namespace signin_test;
namespace headless = platform::headless;

namespace {

// Empty segments are dropped, so "//oidc///google/start/" still gives oidc, google, start, and the
// query and fragment play no part. One segment more or less, another case or an escaped letter is
// enough to fail. The mailto address has the right words but no path made of segments.
TEST(NativeSigninStart, SegmentsExactlyOidcGoogleStart) {
  struct Case {
    const char* url;
    bool expected;
  };
  for (const auto& c : std::vector<Case>{
           {"https://s.example/oidc/google/start", true},
           {"https://s.example//oidc///google/start/", true},
           {"https://s.example/oidc/google/start?next=/x#frag", true},
           {"http://other.example:8080/oidc/google/start", true},  // origin is the policy's business
           {"https://s.example/oidc/google/start/more", false},
           {"https://s.example/prefix/oidc/google/start", false},
           {"https://s.example/OIDC/google/start", false},
           {"https://s.example/oidc/google", false},
           {"https://s.example/oidc/google/native/start", false},
           {"https://s.example/oidc/google/%73tart", false},  // compared in encoded form
           {"https://s.example/oidc/google/start%2F", false},
           {"https://s.example/", false},
           {"about:blank", false},
           {"mailto:oidc/google/start", false},
       }) {
    auto url = url::Url::parse(c.url);
    ASSERT_TRUE(url.has_value()) << c.url;
    EXPECT_EQ(lib::is_native_signin_start(*url), c.expected) << c.url;
  }
}

// Runs the navigation policy on the main thread, as the window does.
bool navigate(const SignInApp& app, const std::string& main_url, const std::string& target) {
  // main_url must be a valid address, since the parse result is dereferenced at once.
  auto policy = std::make_shared<lib::NavigationPolicy>(app.handle(), *url::Url::parse(main_url));
  // Starts as true, so a policy that never ran cannot pass for one that refused the navigation.
  bool allowed = true;
  EXPECT_TRUE(headless::run_on_main([&] { allowed = (*policy)(target); }));
  return allowed;
}

// Plays the browser's part and waits for the flag to clear, because the worker is still exchanging
// the code after the callback has been answered. A failed ASSERT leaves only this helper; the
// calling test goes on.
void finish_flow(const FakeService& service, const SignInApp& app) {
  auto start = wait_for_start(service);
  ASSERT_TRUE(start.has_value());
  ASSERT_TRUE(wait_for_browser().has_value());
  visit_callback(*start, "code=c&state=" + start->value("state") + "&flow=f");
  ASSERT_TRUE(headless::wait_until([&] { return !app.state()->signin_in_progress.load(); }));
}

TEST_F(SignInTest, NavigationToTheStartAddressStartsSignInAndStays) {
  FakeService service;
  SignInApp app(service.base_url());
  // base_url carries the "/svc" prefix and root does not, so the page's start address has no
  // prefix while the flow's own request must arrive with it.
  const std::string main_url = service.base_url() + "/parlora";
  // A capture-looking query changes nothing: the sign-in step comes first.
  EXPECT_FALSE(navigate(app, main_url, service.root() + "/oidc/google/start?capture=1"));
  // Read straight after the policy returns, without waiting, so the flag has to be set during the
  // call and not later by the worker.
  EXPECT_TRUE(app.state()->signin_in_progress.load());
  EXPECT_FALSE(app.state()->is_capturing());
  finish_flow(service, app);
  // The flow took the base URL (with its path prefix) from the state.
  EXPECT_EQ(service.requests_to("/svc/oidc/google/native/start").size(), 1u);
}

TEST_F(SignInTest, StartAddressOnAnotherOriginGoesToTheBrowser) {
  FakeService service;
  SignInApp app(service.base_url());
  const std::string elsewhere = "https://elsewhere.example/oidc/google/start";
  // The path alone would match; the foreign origin makes this an ordinary outside link, kept out
  // of the window and handed to the browser.
  EXPECT_FALSE(navigate(app, service.base_url() + "/parlora", elsewhere));
  EXPECT_FALSE(app.state()->signin_in_progress.load());
  EXPECT_EQ(headless::opened_urls(), std::vector<std::string>{elsewhere});
}

TEST_F(SignInTest, TrayItemStartsSignInOrTellsItIsRunning) {
  FakeService service;
  SignInApp app(service.base_url());
  headless::hold_dialogs(true);
  ASSERT_TRUE(headless::run_on_main([&] { tray::on_menu_event(app.handle(), tray::kSigninItem); }));
  // Makes sure the first flow is running before the item is chosen again.
  auto start = wait_for_start(service);
  ASSERT_TRUE(start.has_value());

  // Needs a thread of its own: the call returns only when the notice is dismissed, and this thread
  // has to do that.
  auto second = std::async(std::launch::async, [&] {
    return headless::run_on_main([&] { tray::on_menu_event(app.handle(), tray::kSigninItem); }, 30s);
  });
  auto dialog = headless::wait_for_open_dialog();
  ASSERT_TRUE(dialog.has_value());
  EXPECT_EQ(dialog->title, "Sign-in in progress");
  ASSERT_TRUE(headless::dismiss_dialog());
  EXPECT_TRUE(second.get());
  // If dialogs were still held, a flow that failed would stay in its error dialog and the flag
  // would not clear.
  headless::hold_dialogs(false);
  finish_flow(service, app);
  EXPECT_EQ(service.requests_to("/svc/oidc/google/native/start").size(), 1u);
}

}  // namespace
