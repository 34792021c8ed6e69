// Log-off, shutdown and an installer closing the program send the end of
// the session to the window, from another thread or process: the exit path
// runs to its end inside WM_ENDSESSION.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fake_web_view.hpp"
#include "support/wide_text.hpp"
#include "web_window_class.hpp"
#include "win32_backend.hpp"
#include "win32_test_support.hpp"

namespace {

using platform::RunEvent;

win32_test::FakeWebView g_view;

platform::win32::WebViewStarter web_view_at_once(std::filesystem::path) {
  auto inner = g_view.starter();
  return [inner](HWND parent, const std::string& script, platform::win32::WebViewEvents events,
                 std::function<void(platform::Result<std::unique_ptr<platform::win32::WebViewPort>>)> done) {
    auto started = inner(parent, script, std::move(events), std::move(done));
    if (started) g_view.come_up();
    return started;
  };
}

TEST(SessionEnd, RunsTheExitPathBeforeAnsweringAndEndsTheLoop) {
  g_view.shared->log.clear();
  auto backend = platform::win32::Win32Backend::create(&web_view_at_once);
  ASSERT_TRUE(backend) << backend.error().message;
  const std::wstring title = L"Session end test " + std::to_wstring(GetCurrentProcessId());
  (*backend)->config.identifier = "com.nuvra.parlora.test";
  (*backend)->setup_hook = [&](const platform::AppHandle& app) -> platform::Result<> {
    platform::WindowConfig window;
    window.label = "main";
    window.url = "https://parlora.example/";
    window.title = platform::win32::to_utf8(title);
    auto made = app.create_window(std::move(window));
    if (!made) return std::unexpected(made.error());
    return {};
  };
  // The page's scripts come back only a moment later, as a real web view's do.
  g_view.shared->hold_scripts = true;
  std::vector<RunEvent::Kind> events;
  std::atomic<bool> exit_requested = false;

  LRESULT may_end = FALSE;
  std::atomic<bool> answered = false;
  std::vector<std::string> log_when_answered;
  std::thread installer([&] {
    HWND window = nullptr;
    if (!win32_test::wait_until([&] {
          return (window = FindWindowW(platform::win32::kWebWindowClass, title.c_str())) != nullptr;
        })) {
      return;
    }
    may_end = SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP);
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
    log_when_answered = g_view.shared->snapshot();
    answered = true;
    // Not heard: end the loop so the test fails instead of waiting forever.
    if (!exit_requested) (*backend)->exit(1);
  });
  const int code = (*backend)->run([&](const platform::AppHandle& app, RunEvent& event) {
    events.push_back(event.kind);
    if (event.kind != RunEvent::Kind::ExitRequested) return;
    exit_requested = true;
    // As the product releases push-to-talk on the way out.
    (void)app.get_window("main")->eval("release()");
    std::thread([] {
      Sleep(100);
      std::vector<std::function<void()>> held;
      {
        std::lock_guard lock(g_view.shared->mutex);
        held.swap(g_view.shared->held);
      }
      for (auto& finished : held) finished();
    }).detach();
  });
  installer.join();
  EXPECT_TRUE(may_end) << "nothing keeps the session from ending";
  EXPECT_TRUE(answered);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(events, (std::vector<RunEvent::Kind>{RunEvent::Kind::Ready, RunEvent::Kind::ExitRequested,
                                                 RunEvent::Kind::Exit}));
  ASSERT_FALSE(log_when_answered.empty());
  EXPECT_EQ(log_when_answered.back(), "eval release()") << "the release was sent before the answer";
}

}  // namespace
