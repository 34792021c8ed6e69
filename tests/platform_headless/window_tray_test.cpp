/*
 * Drives windows, page commands and the tray of an app on the headless backend, then reads back
 * what the backend recorded. Each test configures a Builder, hands it to a RunningApp and waits
 * for setup before acting as the user or the page through the headless functions. Callbacks run on
 * the app's main thread while assertions run on the test's thread, so shared data is atomic,
 * locked, or read after a wait. Objects captured by reference are declared before the RunningApp,
 * whose destructor joins that thread while they still exist.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/headless.hpp"
#include "running_app.hpp"

namespace headless = platform::headless;
using headless::NavigationRecord;
using nlohmann::json;
using testing::ElementsAre;

namespace {

// The apps are locals of the test bodies, so they have ended before the inherited TearDown resets
// the backend.
class WindowTrayTest : public HeadlessTest {};

// A window that refuses every address on the "blocked.test" host and hides
// itself instead of closing when `keep_open` is set.
platform::Builder window_app(std::shared_ptr<std::atomic<bool>> keep_open,
                             std::shared_ptr<std::vector<std::string>> new_windows) {
  // The callbacks hold shared pointers by value because they outlive this function; the tests keep
  // their own copies to flip the flag or read the list.
  platform::Builder builder;
  builder.setup([new_windows](const platform::AppHandle& app) -> platform::Result<> {
    platform::WindowConfig config;
    config.label = "main";
    config.title = "Headless Window";
    config.url = "http://127.0.0.1:9/start";
    config.initialization_script = "window.bridge = 1;";
    config.on_navigation = [](const std::string& url) {
      return url.find("blocked.test") == std::string::npos;
    };
    config.on_new_window = [new_windows](const std::string& url) { new_windows->push_back(url); };
    auto window = app.create_window(std::move(config));
    if (!window) return std::unexpected(window.error());
    // This call is the "show" that comes first in the window's recorded calls.
    return (*window)->show();
  });
  builder.on_window_event([keep_open](const platform::AppHandle&, platform::Window& window, platform::WindowEvent& event) {
    // The flag is read at each close request, so a test can change the outcome while the app runs.
    if (event.kind == platform::WindowEvent::Kind::CloseRequested && *keep_open) {
      event.prevent_close();
      (void)window.hide();
    }
  });
  return builder;
}

// The address moves from /start to /next and then stays: the refused page navigation and the
// refused navigate() call are both recorded as decisions but leave current_url alone.
TEST_F(WindowTrayTest, WindowRecordsConfigNavigationDecisionsAndEvalsFromAnyThread) {
  auto keep_open = std::make_shared<std::atomic<bool>>(true);
  auto new_windows = std::make_shared<std::vector<std::string>>();
  RunningApp running{window_app(keep_open, new_windows)};
  auto app = running.wait_ready();
  // The first load is decided after setup, so its address and record are read once it has settled.
  ASSERT_TRUE(headless::wait_for_navigations_settled("main"));

  auto state = headless::window("main");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->config.title, "Headless Window");
  EXPECT_EQ(state->config.initialization_script, "window.bridge = 1;");
  EXPECT_TRUE(state->visible);
  EXPECT_EQ(state->current_url, "http://127.0.0.1:9/start");
  ASSERT_EQ(state->navigations.size(), 1u);
  EXPECT_EQ(state->navigations[0].source, NavigationRecord::Source::FirstLoad);

  EXPECT_EQ(headless::navigate_page("main", "http://blocked.test/x"),
            headless::NavigationOutcome::Cancelled);
  EXPECT_EQ(headless::navigate_page("main", "http://127.0.0.1:9/next"),
            headless::NavigationOutcome::Allowed);
  // Success means that the call was accepted, not that the page moved. The handler's refusal
  // appears later, as allowed == false in the last navigation record.
  ASSERT_TRUE(app.get_window("main")->navigate("http://blocked.test/by-program"));
  ASSERT_TRUE(headless::wait_for_navigations_settled("main"));
  state = headless::window("main");
  EXPECT_EQ(state->current_url, "http://127.0.0.1:9/next");
  // Holds programmatic calls alone; the two navigate_page() steps above are absent.
  EXPECT_THAT(state->navigate_calls, ElementsAre("http://blocked.test/by-program"));
  EXPECT_EQ(state->navigations.back().allowed, false);
  EXPECT_EQ(headless::navigate_page("nope", "http://127.0.0.1/"), headless::NavigationOutcome::NoWindow);
  // The test's thread is not the app's main thread, so this creation has to fail.
  EXPECT_FALSE(app.create_window(window_config("second", "http://127.0.0.1/")))
      << "only the main thread may create windows";

  EXPECT_TRUE(headless::request_new_window("main", "https://elsewhere.test/"));
  EXPECT_THAT(*new_windows, ElementsAre("https://elsewhere.test/"));

  // Two threads evaluate; each one's scripts keep their order.
  auto window = app.get_window("main");
  std::thread a([&] { for (int i = 0; i < 50; ++i) (void)window->eval("a" + std::to_string(i)); });
  std::thread b([&] { for (int i = 0; i < 50; ++i) (void)window->eval("b" + std::to_string(i)); });
  a.join();
  b.join();
  // 100 is the 50 scripts of each thread; eval() may return before its script is recorded, hence
  // the wait.
  auto scripts = headless::wait_for_eval_count("main", 100);
  ASSERT_EQ(scripts.size(), 100u);
  // The two threads may interleave in any way, so each letter has its own counter. When "a7" comes
  // up, next_a must be 7, meaning a0 to a6 came before it.
  int next_a = 0, next_b = 0;
  for (const auto& s : scripts) {
    int& next = s[0] == 'a' ? next_a : next_b;
    EXPECT_EQ(s.substr(1), std::to_string(next++));
  }
}

// Presses the button twice with one handler, changing just the flag in between, then a third time
// when no window is left.
TEST_F(WindowTrayTest, CloseButtonHidesOnlyWhenTheHandlerPreventsTheClose) {
  auto keep_open = std::make_shared<std::atomic<bool>>(true);
  RunningApp running{window_app(keep_open, std::make_shared<std::vector<std::string>>())};
  auto app = running.wait_ready();

  EXPECT_EQ(headless::press_close_button("main"), headless::CloseOutcome::Prevented);
  auto state = headless::window("main");
  EXPECT_FALSE(state->visible);
  EXPECT_THAT(state->calls, ElementsAre("show", "hide"));
  // A hidden window is still registered, unlike a closed one.
  ASSERT_NE(app.get_window("main"), nullptr);

  *keep_open = false;
  EXPECT_EQ(headless::press_close_button("main"), headless::CloseOutcome::Closed);
  EXPECT_EQ(app.get_window("main"), nullptr);
  // The backend keeps its record of a closed window, although the app no longer finds it by label.
  EXPECT_TRUE(headless::window("main")->closed);
  EXPECT_EQ(headless::press_close_button("main"), headless::CloseOutcome::NoWindow);
}

// Runs each way a command can end: answered at once, answered twice, refused, claimed but dropped,
// answered later from another thread, unknown, and called with unusable arguments.
TEST_F(WindowTrayTest, PageCommandsAreAnsweredExactlyOnceOnTheMainThread) {
  std::atomic<int> off_main{0};
  platform::Builder builder = window_app(std::make_shared<std::atomic<bool>>(true),
                                         std::make_shared<std::vector<std::string>>());
  builder.invoke_handler([&](const platform::AppHandle&, platform::Invoke& call) {
    // Counted here and checked at the end, since the handler runs on the app's thread.
    if (headless::main_thread_id() != std::this_thread::get_id()) ++off_main;
    if (call.command == "echo") {
      call.responder.resolve(call.args);
      call.responder.reject("too late");  // ignored: the first answer wins
      return true;
    }
    if (call.command == "refuse") {
      call.responder.reject("plain text");
      return true;
    }
    // The responder goes away unanswered, which the page sees as the "dropped without an answer"
    // error.
    if (call.command == "forget") return true;  // claims it, never answers
    if (call.command == "later") {
      // Both values are taken into the thread because `call` is just a reference, and the handler
      // returns without waiting.
      std::thread([r = std::move(call.responder), label = call.window_label]() mutable {
        r.resolve(label);
      }).detach();
      return true;
    }
    // False means that no handler took the command, and the page is told it was not found. "Echo"
    // ends here because the comparison is case-sensitive.
    return false;
  });
  RunningApp running{std::move(builder)};
  running.wait_ready();

  // Null arguments arrive as an empty object, which echo sends back. The array is refused before
  // echo could resolve with it, so that row expects an error.
  struct Case {
    std::string command;
    json args;
    bool ok;
    json value;
  } cases[] = {
      {"echo", {{"token", "key:F8"}}, true, {{"token", "key:F8"}}},
      {"echo", nullptr, true, json::object()},
      {"refuse", nullptr, false, "plain text"},
      {"forget", nullptr, false, "command was dropped without an answer"},
      {"later", nullptr, true, "main"},
      {"Echo", nullptr, false, "command Echo not found"},
      {"echo", json::array({1}), false, "command arguments must be an object"},
  };
  for (const auto& c : cases) {
    auto result = headless::invoke("main", c.command, c.args);
    EXPECT_TRUE(result.answered) << c.command;
    EXPECT_EQ(result.ok, c.ok) << c.command;
    EXPECT_EQ(result.value, c.value) << c.command;
  }
  EXPECT_EQ(off_main, 0);
  // No window has the label "other", so even a known command fails.
  EXPECT_FALSE(headless::invoke("other", "echo").ok);
}

// One click yields a down and an up event, so two clicks and two chosen items make the six log
// entries.
TEST_F(WindowTrayTest, TrayMenuOpensOnlyForTheConfiguredButtonAndItemsReachTheMainThread) {
  std::mutex mutex;
  std::vector<std::string> log;
  platform::Builder builder;
  builder.setup([&](const platform::AppHandle& app) -> platform::Result<> {
    platform::TrayConfig config;
    config.id = "tray";
    config.menu = {platform::MenuEntry::item("show", "Show"), platform::MenuEntry::separator(),
                   platform::MenuEntry::item("quit", "Quit")};
    config.menu_on_left_click = false;
    config.on_menu_event = [&](const platform::AppHandle&, const std::string& id) {
      std::lock_guard lock(mutex);
      // A call on the wrong thread gets a suffix, which makes the comparison of the log fail.
      log.push_back("item " + id + (headless::main_thread_id() == std::this_thread::get_id() ? "" : " off main"));
    };
    config.on_tray_event = [&](const platform::AppHandle&, const platform::TrayEvent& event) {
      std::lock_guard lock(mutex);
      log.push_back(std::string(event.button == platform::TrayEvent::Button::Left ? "left " : "right ") +
                    (event.state == platform::TrayEvent::ButtonState::Up ? "up" : "down"));
    };
    return app.create_tray(std::move(config));
  });
  RunningApp running{std::move(builder)};
  auto app = running.wait_ready();

  EXPECT_TRUE(headless::click_tray(platform::TrayEvent::Button::Left));
  // The left click was still reported as events; it just opened no menu.
  EXPECT_EQ(headless::tray()->menu_opened, 0u);
  EXPECT_TRUE(headless::click_tray(platform::TrayEvent::Button::Right));
  EXPECT_EQ(headless::tray()->menu_opened, 1u);
  EXPECT_TRUE(headless::choose_tray_item("quit"));
  // An id that is not in the menu is passed to the handler all the same.
  EXPECT_TRUE(headless::choose_tray_item("not-listed"));
  // Declared last and so released first, before the app's destructor joins a thread that may want
  // this mutex.
  std::lock_guard lock(mutex);
  EXPECT_THAT(log, ElementsAre("left down", "left up", "right down", "right up", "item quit",
                               "item not-listed"));
  // The separator counts as an entry: show, separator, quit.
  EXPECT_EQ(headless::tray()->config.menu.size(), 3u);
}

// The failed attempt must not use up the id "t": the next creation succeeds, and the one after it
// is the duplicate.
TEST_F(WindowTrayTest, ScriptedCreationFailuresAndDuplicatesAreErrors) {
  platform::Builder builder;
  std::vector<std::string> errors;
  builder.setup([&](const platform::AppHandle& app) -> platform::Result<> {
    headless::set_create_tray_failure("no tray host");
    auto tray = app.create_tray(tray_config("t"));
    // An unexpected success is logged as "ok", so the list keeps its positions and the mismatch is
    // easy to place.
    errors.push_back(tray ? "ok" : tray.error().message);
    headless::set_create_tray_failure(std::nullopt);
    EXPECT_TRUE(app.create_tray(tray_config("t")));
    tray = app.create_tray(tray_config("t"));
    errors.push_back(tray ? "ok" : tray.error().message);

    auto config = window_config("main", "http://127.0.0.1/");
    EXPECT_TRUE(app.create_window(config));
    auto again = app.create_window(config);
    errors.push_back(again ? "ok" : again.error().message);
    // Setup succeeds despite the errors collected, or wait_ready would fail the test.
    return {};
  });
  RunningApp running{std::move(builder)};
  // The list is filled on the app's thread, so it is read after setup is over.
  running.wait_ready();
  EXPECT_THAT(errors, ElementsAre("no tray host", "a tray icon with id 't' already exists",
                                  "a window labelled 'main' already exists"));
}

}  // namespace
