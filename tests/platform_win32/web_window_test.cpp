// The window host without a web view runtime: its window and messages, the
// queue in front of a web view that is not there yet, the page calls and
// the document script, with a stand-in web view.
#include "web_window.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "document_script.hpp"
#include "fake_web_view.hpp"
#include "support/message_window.hpp"
#include "win32_test_support.hpp"

namespace {

using platform::WindowEvent;
using platform::win32::MessageWindow;
using platform::win32::WebWindow;

struct RecordingEvents final : platform::WindowHost {
  std::vector<WindowEvent::Kind> kinds;
  bool prevent_close = true;
  std::vector<platform::Invoke> calls;
  std::vector<std::string> destroyed;
  void window_event(platform::Window& window, WindowEvent& event) override {
    kinds.push_back(event.kind);
    if (event.kind == WindowEvent::Kind::CloseRequested && prevent_close) {
      event.prevent_close();
      (void)window.hide();
    }
  }
  void page_call(platform::Invoke invoke) override { calls.push_back(std::move(invoke)); }
  void window_destroyed(const std::string& label) override { destroyed.push_back(label); }
  int sessions_ended = 0;
  void session_ending() override { ++sessions_ended; }
};

class WindowHost : public testing::Test {
 protected:
  void SetUp() override {
    auto tasks = MessageWindow::create();
    ASSERT_TRUE(tasks);
    tasks_ = std::move(*tasks);
  }

  std::shared_ptr<WebWindow> make(platform::WindowConfig config = {}) {
    if (config.label.empty()) config.label = "main";
    if (config.url.empty()) config.url = "https://parlora.example/parlora";
    if (config.title.empty()) config.title = "Window host test " + std::to_string(GetCurrentProcessId());
    WebWindow::Context context{[this](std::function<void()> task) { return tasks_->post(std::move(task)); },
                                   events_, scripts_, std::nullopt, web_view_.starter()};
    auto host = WebWindow::create(std::move(config), std::move(context));
    EXPECT_TRUE(host) << host.error().message;
    return host ? *host : nullptr;
  }

  void pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  std::unique_ptr<MessageWindow> tasks_;
  std::shared_ptr<RecordingEvents> events_ = std::make_shared<RecordingEvents>();
  std::shared_ptr<platform::ScriptTracker> scripts_ = std::make_shared<platform::ScriptTracker>();
  win32_test::FakeWebView web_view_;
};

TEST_F(WindowHost, ScriptsAndNavigationsWaitInOrderForTheWebView) {
  auto host = make();
  ASSERT_TRUE(host);
  std::thread worker([&] {
    EXPECT_TRUE(host->eval("a()"));
    EXPECT_TRUE(host->navigate("https://parlora.example/other"));
    EXPECT_TRUE(host->eval("b()"));
  });
  worker.join();
  pump();
  EXPECT_TRUE(web_view_.shared->snapshot().empty());
  EXPECT_FALSE(scripts_->idle()) << "queued scripts count as on their way";

  web_view_.come_up();
  EXPECT_EQ(web_view_.shared->snapshot(),
            (std::vector<std::string>{"navigate https://parlora.example/parlora", "eval a()",
                                      "navigate https://parlora.example/other", "eval b()"}));
  EXPECT_TRUE(scripts_->idle());

  EXPECT_TRUE(host->eval("c()"));
  pump();
  EXPECT_EQ(web_view_.shared->snapshot().back(), "eval c()");
}

TEST_F(WindowHost, AFailedWebViewIsTheWaitsErrorAndReleasesWaitingScripts) {
  auto host = make();
  ASSERT_TRUE(host);
  ASSERT_TRUE(host->eval("a()"));
  std::thread later([&] {
    Sleep(20);
    tasks_->post([&] { web_view_.fail("the Microsoft Edge WebView2 Runtime is missing"); });
  });
  auto ready = host->wait_for_web_view();
  later.join();
  ASSERT_FALSE(ready);
  EXPECT_EQ(ready.error().message, "the Microsoft Edge WebView2 Runtime is missing");
  EXPECT_TRUE(scripts_->idle());
  ASSERT_TRUE(host->eval("b()"));
  pump();
  EXPECT_TRUE(scripts_->idle());
  EXPECT_TRUE(web_view_.shared->snapshot().empty());
}

TEST_F(WindowHost, AStarterThatCannotStartFailsTheWindow) {
  web_view_.start_failure = platform::failure("'WebView2Loader.dll' cannot be loaded");
  WebWindow::Context context{[this](std::function<void()> task) { return tasks_->post(std::move(task)); },
                                 events_, scripts_, std::nullopt, web_view_.starter()};
  platform::WindowConfig config;
  config.label = "main";
  config.title = "Window host test " + std::to_string(GetCurrentProcessId());
  auto host = WebWindow::create(config, context);
  ASSERT_FALSE(host);
  EXPECT_EQ(host.error().message, "'WebView2Loader.dll' cannot be loaded");
  pump();
  const std::wstring title = L"Window host test " + std::to_wstring(GetCurrentProcessId());
  EXPECT_EQ(FindWindowW(nullptr, title.c_str()), nullptr) << "no window is left behind";
}

TEST_F(WindowHost, DocumentScriptIsTheBridgeThenTheApplicationsScriptInTheTopDocumentOnly) {
  platform::WindowConfig config;
  config.initialization_script = "window.__NUVRA_DESKTOP__ = true;";
  auto host = make(config);
  ASSERT_TRUE(host);
  const std::string& script = web_view_.shared->document_script;
  EXPECT_TRUE(script.starts_with("if (window === window.top) {")) << script.substr(0, 80);
  const auto bridge = script.find("window.chrome && window.chrome.webview");
  const auto own = script.find("window.__NUVRA_DESKTOP__ = true;");
  ASSERT_NE(bridge, std::string::npos);
  ASSERT_NE(own, std::string::npos);
  EXPECT_LT(bridge, own);
  EXPECT_TRUE(script.ends_with("\n}\n"));
}

TEST_F(WindowHost, CloseRequestsGoToTheHandlerWhichMayKeepTheWindow) {
  auto host = make();
  ASSERT_TRUE(host);
  web_view_.come_up();
  ASSERT_TRUE(host->show());
  pump();
  ASSERT_TRUE(IsWindowVisible(host->hwnd()));

  SendMessageW(host->hwnd(), WM_CLOSE, 0, 0);
  pump();
  EXPECT_TRUE(IsWindow(host->hwnd()));
  EXPECT_FALSE(host->is_visible()) << "the handler hid it";
  EXPECT_TRUE(host->eval("still()")) << "a hidden window's page still gets scripts";
  pump();
  EXPECT_EQ(web_view_.shared->snapshot().back(), "eval still()");

  events_->prevent_close = false;
  HWND hwnd = host->hwnd();
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(events_->destroyed, std::vector<std::string>{"main"});
  EXPECT_EQ(events_->kinds.back(), WindowEvent::Kind::Destroyed);
  EXPECT_FALSE(host->eval("gone()"));
  EXPECT_TRUE(scripts_->idle());
}

TEST_F(WindowHost, ShowHideRestoreAndFocusFromAnotherThread) {
  auto host = make();
  ASSERT_TRUE(host);
  web_view_.come_up();
  ShowWindow(host->hwnd(), SW_MINIMIZE);
  std::thread other([&] {
    EXPECT_TRUE(host->show());
    EXPECT_TRUE(host->unminimize());
    EXPECT_TRUE(host->set_focus());
  });
  other.join();
  pump();
  EXPECT_TRUE(IsWindowVisible(host->hwnd()));
  EXPECT_FALSE(IsIconic(host->hwnd()));
  EXPECT_EQ(web_view_.shared->snapshot().back(), "focus");
  ASSERT_TRUE(host->hide());
  pump();
  EXPECT_FALSE(host->is_visible());
}

TEST_F(WindowHost, ClientAreaHasTheConfiguredSizeAndTheWebViewFillsIt) {
  platform::WindowConfig config;
  config.width = 1280;
  config.height = 820;
  config.min_width = 960;
  config.min_height = 620;
  auto host = make(config);
  ASSERT_TRUE(host);
  web_view_.come_up();
  RECT client{};
  GetClientRect(host->hwnd(), &client);
  EXPECT_EQ(client.right - client.left, 1280);
  EXPECT_EQ(client.bottom - client.top, 820);
  EXPECT_EQ(web_view_.shared->bounds.right, 1280);

  SetWindowPos(host->hwnd(), nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(host->hwnd(), &client);
  EXPECT_EQ(client.right - client.left, 960) << "not below the minimum";
  EXPECT_EQ(client.bottom - client.top, 620);
  EXPECT_EQ(web_view_.shared->bounds.right, client.right);
  EXPECT_EQ(web_view_.shared->bounds.bottom, client.bottom);
}

TEST_F(WindowHost, NavigationAndNewWindowRequestsAskTheConfiguration) {
  std::vector<std::string> asked, new_windows;
  platform::WindowConfig config;
  config.on_navigation = [&](const std::string& url) {
    asked.push_back(url);
    return url.find("blocked") == std::string::npos;
  };
  config.on_new_window = [&](const std::string& url) { new_windows.push_back(url); };
  auto host = make(config);
  ASSERT_TRUE(host);
  auto& events = web_view_.shared->events;
  EXPECT_TRUE(events.navigation_starting("https://parlora.example/parlora"));
  EXPECT_FALSE(events.navigation_starting("https://parlora.example/blocked"));
  events.new_window_requested("https://elsewhere.example/", true);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(new_windows, std::vector<std::string>{"https://elsewhere.example/"});
}

TEST_F(WindowHost, PageCallsReachTheApplicationAndTheirAnswerGoesBackAsAScript) {
  auto host = make();
  ASSERT_TRUE(host);
  web_view_.come_up();
  auto& events = web_view_.shared->events;
  const std::string page = "https://parlora.example/parlora";
  events.message_received(R"({"key":"k1","id":7,"command":"get_ptt_binding","args":{}})", page);
  ASSERT_EQ(events_->calls.size(), 1u);
  EXPECT_EQ(events_->calls[0].command, "get_ptt_binding");
  EXPECT_EQ(events_->calls[0].window_label, "main");
  events_->calls[0].responder.resolve("mouse:1");
  pump();
  EXPECT_EQ(web_view_.shared->snapshot().back(),
            "eval window.__nuvraInvokeAnswer&&window.__nuvraInvokeAnswer(\"k1\",7,true,\"mouse:1\");");

  // Not what the bridge posts: nobody to answer, nothing for the application.
  events.message_received("not json", page);
  events.message_received(R"({"key":"k1","id":8,"command":5})", page);
  pump();
  EXPECT_EQ(events_->calls.size(), 1u);
  EXPECT_EQ(web_view_.shared->snapshot().back(),
            "eval window.__nuvraInvokeAnswer&&window.__nuvraInvokeAnswer(\"k1\",8,false,\"command name must be a "
            "string\");");
}

// Only the service's own top document speaks to the application: not our
// failure page, nor a page of another origin the engine shows.
TEST_F(WindowHost, PageCallsFromAnotherOriginAreRefused) {
  auto host = make();
  ASSERT_TRUE(host);
  web_view_.come_up();
  auto& events = web_view_.shared->events;
  const std::string call = R"({"key":"k1","id":1,"command":"get_ptt_binding","args":{}})";
  for (const char* source : {"about:blank", "https://elsewhere.example/parlora", "http://parlora.example/parlora",
                             "https://parlora.example:8443/", "data:text/html,x", ""}) {
    events.message_received(call, source);
  }
  pump();
  EXPECT_TRUE(events_->calls.empty());
  events.message_received(call, "https://PARLORA.example/other?x#y");
  EXPECT_EQ(events_->calls.size(), 1u);
}

// WebView2 never says who started a top-level navigation: only one the top
// document announced (its document script's notice, before or after the
// engine's event) is the page's; any other may be a frame's.
TEST_F(WindowHost, OnlyNavigationsTheTopDocumentAnnouncesAreThePagesOwn) {
  struct Asked {
    std::string url;
    bool maybe_from_frame;
    bool from_other_origin;
  };
  std::vector<Asked> asked;
  platform::WindowConfig config;
  config.on_navigation = [&](const platform::NavigationRequest& request) {
    asked.push_back({request.url, request.maybe_from_frame, request.from_other_origin});
    return request.url.find("/special") == std::string::npos;
  };
  auto host = make(config);
  ASSERT_TRUE(host);
  web_view_.come_up();
  auto& events = web_view_.shared->events;
  const std::string page = "https://parlora.example/parlora";
  const std::string notice(platform::win32::kNavigationNotice);
  auto starting = [&](const std::string& url, std::uint64_t id, bool redirected = false) {
    platform::win32::StartingNavigation navigation(url);
    navigation.id = id;
    navigation.redirected = redirected;
    asked.clear();
    const bool go = events.navigation_starting(navigation);
    return std::pair{go, asked.size() == 1 ? !asked[0].maybe_from_frame && !asked[0].from_other_origin : false};
  };
  using Outcome = std::pair<bool, bool>;  // goes ahead, asked as the page's own

  // Not announced: a frame's, as far as the program can tell.
  EXPECT_EQ(starting("https://parlora.example/special?a", 10), (Outcome{false, false}));
  // Announced by the top document, then started.
  events.message_received(notice + "https://parlora.example/special?b", page);
  EXPECT_EQ(starting("https://parlora.example/special?b", 11), (Outcome{false, true}));
  // A notice counts once.
  EXPECT_EQ(starting("https://parlora.example/special?b", 12), (Outcome{false, false}));
  // The server's redirect of the page's own navigation is the page's; of
  // another one, not.
  events.message_received(notice + "https://parlora.example/room", page);
  EXPECT_EQ(starting("https://parlora.example/room", 13), (Outcome{true, true}));
  EXPECT_EQ(starting("https://parlora.example/special?c", 13, true), (Outcome{false, true}));
  EXPECT_EQ(starting("https://parlora.example/special?c", 12, true), (Outcome{false, false}));
  // A notice from another origin, or our failure page, announces nothing.
  events.message_received(notice + "https://parlora.example/special?d", "https://ads.example/frame");
  events.message_received(notice + "https://parlora.example/special?d", "about:blank");
  EXPECT_EQ(starting("https://parlora.example/special?d", 14), (Outcome{false, false}));

  // The notice after the engine's event: the stopped navigation is then
  // put to the application as the page's own, once.
  EXPECT_EQ(starting("https://parlora.example/special?e", 15), (Outcome{false, false}));
  asked.clear();
  events.message_received(notice + "https://parlora.example/special?e", page);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].url, "https://parlora.example/special?e");
  EXPECT_FALSE(asked[0].maybe_from_frame || asked[0].from_other_origin);
  asked.clear();
  events.message_received(notice + "https://parlora.example/special?e", page);
  EXPECT_TRUE(asked.empty());
  // A notice is never a page call.
  pump();
  EXPECT_TRUE(events_->calls.empty());
}

std::vector<std::string> without_failure_text(std::vector<std::string> log) {
  for (auto& line : log) {
    if (line.starts_with("html ")) line = line.find("could not be loaded") != std::string::npos ? "failure page" : "html";
  }
  return log;
}

// A page that does not load shows the failure page and is tried again by
// itself a second later; F5 tries at once; once it loads, nothing more.
TEST_F(WindowHost, AFailedLoadShowsTheFailurePageAndIsRetried) {
  auto host = make();
  ASSERT_TRUE(host);
  web_view_.come_up();
  auto& events = web_view_.shared->events;
  const std::string url = "https://parlora.example/parlora";
  ASSERT_TRUE(events.navigation_starting(url));
  events.navigation_completed(false, "the server cannot be reached");
  // The failure page's own load passes no policy and is no success.
  EXPECT_TRUE(events.navigation_starting("about:blank"));
  events.navigation_completed(true, "");
  EXPECT_TRUE(win32_test::wait_until([&] { return web_view_.shared->snapshot().back() == "navigate " + url; }));
  EXPECT_EQ(without_failure_text(web_view_.shared->snapshot()),
            (std::vector<std::string>{"navigate " + url, "failure page", "navigate " + url}));

  ASSERT_TRUE(events.navigation_starting(url));
  events.navigation_completed(false, "the server cannot be reached");
  EXPECT_TRUE(events.navigation_starting("about:blank"));
  events.navigation_completed(true, "");
  events.reload_key();
  EXPECT_EQ(web_view_.shared->snapshot().back(), "navigate " + url) << "F5 tries the page at once";
  ASSERT_TRUE(events.navigation_starting(url));
  events.navigation_completed(true, "");
  events.reload_key();
  EXPECT_EQ(web_view_.shared->snapshot().back(), "reload") << "a page that loaded is reloaded";
}

// The renderer gone: the page again. The browser process gone: a new web
// view, the page it showed, and scripts sent meanwhile run there.
TEST_F(WindowHost, AFailedEngineProcessBringsThePageBack) {
  auto host = make();
  ASSERT_TRUE(host);
  web_view_.come_up();
  auto events = web_view_.shared->events;
  ASSERT_TRUE(events.navigation_starting("https://parlora.example/room/7"));
  events.navigation_completed(true, "");
  events.process_failed(platform::win32::WebViewEvents::Failure::Renderer);
  EXPECT_EQ(web_view_.shared->snapshot().back(), "reload");

  events.process_failed(platform::win32::WebViewEvents::Failure::Browser);
  EXPECT_EQ(web_view_.shared->starts, 2);
  const auto before = web_view_.shared->snapshot().size();
  ASSERT_TRUE(host->eval("later()"));
  pump();
  EXPECT_EQ(web_view_.shared->snapshot().size(), before) << "nothing reaches the dead web view";
  web_view_.come_up();
  const auto log = web_view_.shared->snapshot();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "navigate https://parlora.example/room/7");
  EXPECT_EQ(log.back(), "eval later()");
  EXPECT_TRUE(scripts_->idle());
}

TEST_F(WindowHost, MovingTheWindowTellsTheWebView) {
  auto host = make();
  ASSERT_TRUE(host);
  web_view_.come_up();
  SetWindowPos(host->hwnd(), nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(web_view_.shared->snapshot().back(), "parent moved");
}

}  // namespace

namespace {

TEST_F(WindowHost, ItsWebViewDecidesPermissionsByThePagesOrigin) {
  auto host = make();
  ASSERT_TRUE(host);
  auto rules = web_view_.shared->events.media_permissions;
  ASSERT_TRUE(rules);
  auto granted = [&](const char* origin) {
    platform::MediaRequest request;
    request.origin = origin;
    request.top_document = true;
    request.microphone = true;
    std::optional<bool> answer;
    rules->request(request, [&](bool yes) { answer = yes; });
    EXPECT_TRUE(answer.has_value()) << origin;
    return answer.value_or(true);
  };
  EXPECT_TRUE(granted("https://parlora.example/"));
  EXPECT_FALSE(granted("https://elsewhere.example/"));
}

}  // namespace
