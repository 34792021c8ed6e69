#include "oauth/begin.hpp"

#include <future>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "signin_fixture.hpp"
#include "stderr_capture.hpp"
#include "text/trim.hpp"
#include "url/url.hpp"

using namespace std::chrono_literals;
using namespace signin_test;
namespace headless = platform::headless;
using DialogKind = platform::headless::DialogRecord::Kind;

namespace {

constexpr char kInProgressTitle[] = "Sign-in in progress";
constexpr char kInProgressText[] = "Complete Google sign-in in your browser, then return to Nuvra Parlora.";

// Calls begin on the main thread, as the navigation policy and tray do.
// Returns once begin has returned (with held dialogs: once dismissed).
std::future<bool> begin_on_main(const SignInApp& app) {
  return std::async(std::launch::async, [handle = app.handle()] {
    return headless::run_on_main([handle] { oauth::begin(handle); }, 30s);
  });
}

bool flag_cleared(const SignInApp& app) {
  return headless::wait_until([&] { return !app.state()->signin_in_progress.load(); });
}

TEST_F(SignInTest, SecondStartWhileRunningOnlyTellsTheUser) {
  FakeService service;
  SignInApp app(service.base_url());
  headless::hold_dialogs(true);

  ASSERT_TRUE(begin_on_main(app).get());
  auto start = wait_for_start(service);
  ASSERT_TRUE(start.has_value());
  ASSERT_TRUE(wait_for_browser().has_value());
  EXPECT_TRUE(app.state()->signin_in_progress.load());

  auto second = begin_on_main(app);
  auto dialog = headless::wait_for_open_dialog();
  ASSERT_TRUE(dialog.has_value());
  EXPECT_EQ(dialog->kind, DialogKind::Info);
  EXPECT_EQ(dialog->title, kInProgressTitle);
  EXPECT_EQ(dialog->text, kInProgressText);
  EXPECT_EQ(dialog->thread, headless::main_thread_id());
  // begin holds the main thread until the dialog is dismissed.
  EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout);
  // Starts while the notice is open (a desktop's dialog runs a loop of its
  // own, where the page keeps asking) add no second notice.
  for (int i = 0; i < 3; ++i) oauth::begin(app.handle());
  EXPECT_EQ(headless::dialogs().size(), 1u);
  ASSERT_TRUE(headless::dismiss_dialog());
  EXPECT_TRUE(second.get());
  EXPECT_EQ(service.requests_to("/svc/oidc/google/native/start").size(), 1u);

  // The first flow is unaffected and completes.
  visit_callback(*start, "code=c&state=" + start->value("state") + "&flow=f");
  ASSERT_TRUE(flag_cleared(app));
  auto window = headless::window("main");
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(window->navigate_calls.size(), 1u);
  EXPECT_EQ(headless::dialogs().size(), 1u);
}

TEST_F(SignInTest, FailureIsReportedWhileTheFlagStaysSetThenCleared) {
  FakeService service;
  service.change([](ServiceScript& s) { s.start_status = 503, s.start_body = "  maintenance\n"; });
  SignInApp app(service.base_url());
  headless::hold_dialogs(true);
  test_support::StderrCapture captured_stderr;

  ASSERT_TRUE(begin_on_main(app).get());
  auto failed = headless::wait_for_open_dialog();
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->kind, DialogKind::Error);
  EXPECT_EQ(failed->title, "Sign-in failed");
  EXPECT_EQ(failed->text, "server returned HTTP 503: maintenance");
  // Shown by the worker, not the main thread.
  EXPECT_NE(failed->thread, headless::main_thread_id());
  EXPECT_TRUE(app.state()->signin_in_progress.load());

  // A start while the error is still open finds the flag set.
  auto second = begin_on_main(app);
  auto dialogs = headless::wait_for_dialog_count(2);
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].title, kInProgressTitle);
  ASSERT_TRUE(headless::dismiss_dialog());  // the error: the worker ends
  ASSERT_TRUE(headless::dismiss_dialog());  // the notice
  EXPECT_TRUE(second.get());
  ASSERT_TRUE(flag_cleared(app));
  EXPECT_EQ(captured_stderr.text(), "native sign-in failed: server returned HTTP 503: maintenance\n");
  EXPECT_EQ(service.requests_to("/svc/oidc/google/native/start").size(), 1u);

  // After the dialog is gone a new start works.
  headless::hold_dialogs(false);
  service.change([](ServiceScript& s) { s.start_status = 200, s.start_body = ""; });
  ASSERT_TRUE(begin_on_main(app).get());
  auto start = wait_for_start(service);
  ASSERT_TRUE(start.has_value());
  ASSERT_TRUE(headless::wait_until([&] { return service.requests_to("/svc/oidc/google/native/start").size() == 2; }));
  auto again = service.requests_to("/svc/oidc/google/native/start")[1];
  auto q = again.target.find('?');
  StartQuery second_start{url::form::parse(again.target.substr(q + 1)), again.target};
  ASSERT_TRUE(headless::wait_until([] { return headless::opened_urls().size() == 1; }));
  visit_callback(second_start, "code=c&state=" + second_start.value("state") + "&flow=f");
  ASSERT_TRUE(flag_cleared(app));
  EXPECT_EQ(headless::window("main")->navigate_calls.size(), 1u);
}

// Outside text with line breaks stays on one diagnostic line; the dialog
// shows it as it came.
TEST_F(SignInTest, ProviderErrorWithLineBreaksStaysOneDiagnosticLine) {
  FakeService service;
  SignInApp app(service.base_url());
  test_support::StderrCapture captured_stderr;
  ASSERT_TRUE(begin_on_main(app).get());
  auto start = wait_for_start(service);
  ASSERT_TRUE(start.has_value());
  ASSERT_TRUE(wait_for_browser().has_value());
  visit_callback(*start, "error=denied%0Anative+sign-in+failed%3A+forged%0D&state=" + start->value("state"));
  ASSERT_TRUE(flag_cleared(app));
  EXPECT_EQ(captured_stderr.text(),
            "native sign-in failed: provider returned error: denied\\nnative sign-in failed: forged\\r\n");
  auto dialogs = headless::dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, "Sign-in failed");
  EXPECT_EQ(dialogs[0].text, "provider returned error: denied\nnative sign-in failed: forged\r");
}

// A long error body (kept up to a mebibyte) reaches the dialog cut to a
// readable length, and standard error as one line.
TEST_F(SignInTest, LongErrorBodyIsCutForTheDialog) {
  std::string body;
  while (body.size() < (1u << 20)) body += "line of the error page\n";
  FakeService service;
  service.change([&](ServiceScript& s) { s.start_status = 500, s.start_body = body; });
  SignInApp app(service.base_url());
  test_support::StderrCapture captured_stderr;
  ASSERT_TRUE(begin_on_main(app).get());
  ASSERT_TRUE(flag_cleared(app));

  auto dialogs = headless::dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  const std::string& shown = dialogs[0].text;
  const std::string full = "server returned HTTP 500: " + std::string(text::trim(body));
  const std::string ellipsis = "\xE2\x80\xA6";
  ASSERT_TRUE(shown.ends_with(ellipsis));
  EXPECT_LE(shown.size(), 999 + ellipsis.size());  // all ASCII: at most 999 characters and the ellipsis
  EXPECT_TRUE(full.starts_with(shown.substr(0, shown.size() - ellipsis.size())));

  const std::string line = captured_stderr.text();
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  EXPECT_TRUE(line.starts_with("native sign-in failed: server returned HTTP 500: line of the error page\\nline"));
}

}  // namespace
