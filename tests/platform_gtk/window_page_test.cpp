// A real window with a web view: document-start scripts, page commands,
// navigation decisions and scripts sent from other threads.
#include <mutex>

#include "app_harness.hpp"
#include "local_http_server.hpp"
#include "platform/app.hpp"
#include "virtual_display.hpp"

namespace gtk_test {
namespace {

using nlohmann::json;
using platform::AppHandle;
using platform::Invoke;

const std::string kReportSeen = R"(<!doctype html><html><head><script>
var seen = { bridge: typeof window.__nuvraInvoke, init: window.__initState || null };
</script></head><body><script>
__nuvraInvoke('report', { page: location.pathname, seen: seen });
</script></body></html>)";

// What the application's own document-start script records.
const std::string kInitScript =
    "window.__initState = { bridgeFirst: typeof window.__nuvraInvoke === 'function',"
    " noPageScriptYet: typeof window.seen === 'undefined' };";

const std::string kCallsPage = R"(<!doctype html><html><body><script>
function outcome(p) {
  return p.then(function (v) { return { ok: true, value: v === undefined ? '<undefined>' : v }; },
                function (e) { return { ok: false, error: e instanceof Error, value: e instanceof Error ? String(e) : e }; });
}
var calls = [
  ['echo', { a: 1, s: 'q"\\ \u2028 \u00e9' }],
  ['echo'],
  ['echo', null],
  ['fail', { value: 'plain message' }],
  ['fail', { value: { code: 3 } }],
  ['nosuch', {}],
  ['Echo', {}],
  ['twice', {}],
  ['later', { n: 7 }],
  ['dropped', {}],
  ['echo', 5],
  [42, {}]
];
var pending = calls.map(function (c) { return outcome(__nuvraInvoke.apply(null, c)); });
// The page can neither answer calls itself nor replace the bridge.
for (var id = 0; id < 40; id++) window.__nuvraInvokeAnswer('guessed', id, true, 'forged');
var invoke = window.__nuvraInvoke;
window.__nuvraInvoke = function () { return Promise.resolve('replaced'); };
Promise.all(pending).then(function (results) {
  return invoke('report', { page: 'calls', results: results, kept: window.__nuvraInvoke === invoke });
});
</script></body></html>)";

class WindowPageTest : public GtkAppTest {
 protected:
  // The test pages, served over loopback HTTP.
  LocalHttpServer server{{
      {"/seen", kReportSeen},
      {"/second", kReportSeen},
      {"/calls", kCallsPage},
      {"/nav", R"(<!doctype html><html><body><script>window.marker = 'first';</script>
        <a id="blank" href="/blank-target" target="_blank">new</a>
        <iframe src="/framed"></iframe>
        <script>__nuvraInvoke('report', { page: 'nav' });</script></body></html>)"},
      {"/framed", "<!doctype html><p>framed</p>"},
  }};

  std::mutex navigation_mutex;
  // Put to allows_navigation (the page or a frame), and to on_navigation
  // (the page itself, refused).
  std::vector<std::string> checked;
  std::vector<std::string> navigations;
  std::vector<std::string> new_windows;

  std::vector<std::string> checked_seen() {
    std::lock_guard lock(navigation_mutex);
    return checked;
  }

  std::vector<std::string> navigations_seen() {
    std::lock_guard lock(navigation_mutex);
    return navigations;
  }
  std::vector<std::string> new_windows_seen() {
    std::lock_guard lock(navigation_mutex);
    return new_windows;
  }

  // One window at `path`; navigations to paths containing "blocked" are cancelled.
  void open_window_at(const std::string& path) {
    setup = [this, path](const AppHandle& app) -> platform::Result<> {
      auto config = page_window("main", unique_name("Page Test"), server.url(path));
      config.initialization_script = kInitScript;
      config.allows_navigation = [this](const std::string& url) {
        std::lock_guard lock(navigation_mutex);
        checked.push_back(url);
        return url.find("blocked") == std::string::npos;
      };
      config.on_navigation = [this](const std::string& url) {
        std::lock_guard lock(navigation_mutex);
        navigations.push_back(url);
        return url.find("blocked") == std::string::npos;
      };
      config.on_new_window = [this](const std::string& url) {
        std::lock_guard lock(navigation_mutex);
        new_windows.push_back(url);
      };
      auto window = app.create_window(std::move(config));
      if (!window) return std::unexpected(window.error());
      return (*window)->show();
    };
  }

  static bool from_page(const json& entry, const std::string& page) {
    return entry.is_object() && entry.value("page", "") == page;
  }
};

TEST_F(WindowPageTest, BridgeAndInitScriptRunBeforeThePageAndTheFirstLoadIsAsked) {
  open_window_at("/seen");
  run_app([&](const AppHandle&) {
    auto report = reports.wait_for([](const json& e) { return from_page(e, "/seen"); });
    ASSERT_TRUE(report) << "the page never reported";
    EXPECT_EQ((*report)["seen"]["bridge"], "function");
    EXPECT_EQ((*report)["seen"]["init"], json({{"bridgeFirst", true}, {"noPageScriptYet", true}}));
    ASSERT_FALSE(checked_seen().empty());
    EXPECT_EQ(checked_seen().front(), server.url("/seen"));
  });
}

TEST_F(WindowPageTest, PageCommandsSettleOnceWithRawValues) {
  commands = [](const AppHandle&, Invoke& call) {
    if (call.command == "echo") {
      call.responder.resolve(call.args);
    } else if (call.command == "fail") {
      call.responder.reject(call.args["value"]);
    } else if (call.command == "twice") {
      call.responder.resolve("first");
      call.responder.resolve("second");
      call.responder.reject("third");
    } else if (call.command == "later") {
      // Answered from another thread after the handler returned.
      std::thread([responder = std::move(call.responder), n = call.args["n"]]() mutable {
        responder.resolve(json{{"n", n}, {"late", true}});
      }).detach();
    } else if (call.command == "dropped") {
      // Handled, but the responder goes away unanswered.
    } else {
      return false;
    }
    return true;
  };
  open_window_at("/calls");
  run_app([&](const AppHandle&) {
    auto report = reports.wait_for([](const json& e) { return from_page(e, "calls"); });
    ASSERT_TRUE(report) << "the page never reported";
    const json expected = json::array({
        {{"ok", true}, {"value", {{"a", 1}, {"s", "q\"\\ \u2028 \u00e9"}}}},
        {{"ok", true}, {"value", json::object()}},
        {{"ok", true}, {"value", json::object()}},
        {{"ok", false}, {"error", false}, {"value", "plain message"}},
        {{"ok", false}, {"error", false}, {"value", {{"code", 3}}}},
        {{"ok", false}, {"error", false}, {"value", "command nosuch not found"}},
        {{"ok", false}, {"error", false}, {"value", "command Echo not found"}},
        {{"ok", true}, {"value", "first"}},
        {{"ok", true}, {"value", {{"n", 7}, {"late", true}}}},
        {{"ok", false}, {"error", false}, {"value", "command was dropped without an answer"}},
        {{"ok", false}, {"error", false}, {"value", "command arguments must be an object"}},
        {{"ok", false}, {"error", false}, {"value", "command name must be a string"}},
    });
    EXPECT_EQ((*report)["kept"], true) << "the page replaced __nuvraInvoke";
    const json& results = (*report)["results"];
    ASSERT_EQ(results.size(), expected.size()) << results.dump();
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(results[i], expected[i]) << "call " << i;
  });
}

TEST_F(WindowPageTest, CancelledNavigationKeepsThePageAndNewWindowsNeverOpen) {
  open_window_at("/nav");
  run_app([&](const AppHandle& app) {
    ASSERT_TRUE(reports.wait_for([](const json& e) { return from_page(e, "nav"); }));
    auto window = app.get_window("main");
    ASSERT_TRUE(window);

    ASSERT_TRUE(window->eval("location.href = '/blocked';"));
    ASSERT_TRUE(eventually([&] {
      auto seen = navigations_seen();
      return std::find(seen.begin(), seen.end(), server.url("/blocked")) != seen.end();
    })) << "the cancelled navigation was never asked about";
    ASSERT_TRUE(window->eval("__nuvraInvoke('report', { page: 'after-block', path: location.pathname,"
                             " marker: window.marker });"));
    auto after = reports.wait_for([](const json& e) { return from_page(e, "after-block"); });
    ASSERT_TRUE(after);
    EXPECT_EQ((*after)["path"], "/nav");
    EXPECT_EQ((*after)["marker"], "first");

    ASSERT_TRUE(window->eval("window.open('/popup'); document.getElementById('blank').click();"));
    ASSERT_TRUE(eventually([&] { return new_windows_seen().size() >= 2; }));
    std::vector<std::string> expected_new = {server.url("/popup"), server.url("/blank-target")};
    auto seen_new = new_windows_seen();
    std::sort(seen_new.begin(), seen_new.end());
    std::sort(expected_new.begin(), expected_new.end());
    EXPECT_EQ(seen_new, expected_new);

    // A navigation that is let through loads in the same window.
    ASSERT_TRUE(window->navigate(server.url("/second")));
    ASSERT_TRUE(reports.wait_for([](const json& e) { return from_page(e, "/second"); }));

    // Only the page's own refused navigations reach on_navigation: never the
    // frame, never the pop-ups.
    EXPECT_EQ(navigations_seen(), std::vector<std::string>{server.url("/blocked")});
    for (const std::string& url : navigations_seen()) {
      EXPECT_EQ(url.find("/framed"), std::string::npos) << url;
      EXPECT_EQ(url.find("/popup"), std::string::npos) << url;
      EXPECT_EQ(url.find("/blank-target"), std::string::npos) << url;
    }
  });
}

TEST_F(WindowPageTest, ScriptsFromAnotherThreadReachThePageInOrder) {
  open_window_at("/seen");
  run_app([&](const AppHandle& app) {
    ASSERT_TRUE(reports.wait_for([](const json& e) { return from_page(e, "/seen"); }));
    auto window = app.get_window("main");
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->hide());  // a hidden window's page still gets every script
    constexpr int kScripts = 20;
    for (int i = 0; i < kScripts; ++i) {
      ASSERT_TRUE(window->eval("__nuvraInvoke('report', { page: 'seq', n: " + std::to_string(i) + " });"));
    }
    ASSERT_TRUE(eventually([&] {
      int count = 0;
      for (const auto& e : reports.entries()) count += from_page(e, "seq");
      return count == kScripts;
    }));
    std::vector<int> order;
    for (const auto& e : reports.entries()) {
      if (from_page(e, "seq")) order.push_back(e["n"].get<int>());
    }
    for (int i = 0; i < kScripts; ++i) EXPECT_EQ(order[i], i);
  });
}

TEST_F(WindowPageTest, ScriptSentOnTheWayOutReachesThePage) {
  open_window_at("/seen");
  on_run_event = [](const AppHandle& app, platform::RunEvent& event) {
    if (event.kind != platform::RunEvent::Kind::ExitRequested) return;
    if (auto window = app.get_window("main")) {
      (void)window->eval("__nuvraInvoke('report', { page: 'goodbye' });");
    }
  };
  AppRun result;
  std::vector<platform::RunEvent::Kind> kinds;
  result = run_app([&](const AppHandle& app) {
    ASSERT_TRUE(reports.wait_for([](const json& e) { return from_page(e, "/seen"); }));
    app.exit(5);
  });
  EXPECT_EQ(result.exit_code, 5);
  for (const auto& event : result.events) kinds.push_back(event.kind);
  EXPECT_EQ(kinds, (std::vector<platform::RunEvent::Kind>{platform::RunEvent::Kind::Ready,
                                                          platform::RunEvent::Kind::ExitRequested,
                                                          platform::RunEvent::Kind::Exit}));
  auto goodbye = reports.entries();
  EXPECT_TRUE(std::any_of(goodbye.begin(), goodbye.end(), [](const json& e) { return from_page(e, "goodbye"); }))
      << "the script sent on the way out never reached the page";
}

}  // namespace
}  // namespace gtk_test
