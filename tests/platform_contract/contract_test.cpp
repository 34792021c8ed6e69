// What every backend promises the product (platform/include/platform/app.hpp),
// the same source built once per backend.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "contract_driver.hpp"
#include "platform/app.hpp"

namespace {

using platform::AppHandle;
using platform::RunEvent;
using Kind = platform::RunEvent::Kind;
using testing::ElementsAre;
using testing::ElementsAreArray;

// Upper bound for waiting on another thread. A wait that runs out lets the test go on to its
// comparisons and fail there instead of hanging.
constexpr auto kWait = std::chrono::seconds(20);

platform::AppConfig contract_config() {
  return platform::AppConfig{"com.nuvra.parlora.contract-test", "Contract Test", "0.0", {}};
}

// One run event reduced to what the tests compare. The event itself is only lent to the callback
// by reference, so its values are copied out here.
struct SeenEvent {
  Kind kind;
  int code;
  bool operator==(const SeenEvent&) const = default;
};

void PrintTo(const SeenEvent& e, std::ostream* os) {
  // Indexed by the enum's value, so the order here has to match that of RunEvent::Kind.
  static const char* names[] = {"Ready", "ExitRequested", "Exit"};
  *os << names[static_cast<int>(e.kind)] << "(" << e.code << ")";
}

// What one run shows: the run events and the order of setup and tasks.
struct RunSeen {
  std::vector<SeenEvent> events;
  std::vector<std::string> steps;
  // No case expects -1, so a status that was not set cannot pass for a result.
  int status = -1;
};

class ContractTest : public testing::Test {
 protected:
  // A backend may keep state for the whole process, so the driver gets to clear it before each
  // test.
  void SetUp() override { contract::prepare(); }
};

// ---------------------------------------------------------------- run order

struct RunOrderCase {
  const char* name;
  // Before run(), with the built application.
  std::function<void(const AppHandle&, std::vector<std::string>& steps)> before_run;
  // Null stands for a setup that succeeds at once. The test records "setup" itself, so a case's
  // own function need not.
  std::function<platform::Result<>(const AppHandle&)> setup;
  std::function<void(const AppHandle&, RunEvent&)> on_event;
  std::vector<SeenEvent> events;
  int status;
  // The expected order of "setup" and of whatever before_run posted; a task that must not run is
  // simply absent from it.
  std::vector<std::string> steps;
};

void PrintTo(const RunOrderCase& c, std::ostream* os) { *os << c.name; }

std::string run_order_name(const testing::TestParamInfo<RunOrderCase>& info) { return info.param.name; }

class RunOrder : public ContractTest, public testing::WithParamInterface<RunOrderCase> {};

// Runs one case from build to the end of the loop, then compares status, events and steps. The
// step is recorded before the case's own setup is called, so a setup that fails still shows up as
// having run.
TEST_P(RunOrder, EventsStatusAndSetupFirst) {
  const auto& c = GetParam();
  RunSeen run;
  platform::Builder builder;
  builder.setup([&](const AppHandle& app) -> platform::Result<> {
    run.steps.push_back("setup");
    return c.setup ? c.setup(app) : platform::Result<>{};
  });
  auto app = builder.build(contract_config());
  ASSERT_TRUE(app) << app.error().message;
  // The handle already works here: tasks and exits posted through it are held until run() has done
  // the setup.
  if (c.before_run) c.before_run(app->handle(), run.steps);
  std::function<void()> finish_box;
  // Status 1 with no events is the mark of a failed setup, the one case where a message box may
  // appear. The answer has to be arranged before run(), which may not return while the box is
  // open.
  if (c.status == 1 && c.events.empty()) finish_box = contract::answer_setup_failure_box(contract_config().product_name);
  run.status = app->run([&](const AppHandle& handle, RunEvent& event) {
    run.events.push_back({event.kind, event.exit_code});
    if (c.on_event) c.on_event(handle, event);
  });
  if (finish_box) finish_box();
  EXPECT_EQ(run.status, c.status);
  EXPECT_THAT(run.events, ElementsAreArray(c.events));
  EXPECT_THAT(run.steps, ElementsAreArray(c.steps));
}

void exit_on_ready(const AppHandle& app, RunEvent& event, int code) {
  // Only Ready may trigger the exit, because the exit brings ExitRequested and Exit through this
  // same callback.
  if (event.kind == Kind::Ready) app.exit(code);
}

INSTANTIATE_TEST_SUITE_P(
    Contract, RunOrder,
    testing::Values(
        RunOrderCase{"ExitOnReady", nullptr, nullptr,
                     [](const AppHandle& app, RunEvent& e) { exit_on_ready(app, e, 3); },
                     {{Kind::Ready, 0}, {Kind::ExitRequested, 3}, {Kind::Exit, 3}}, 3, {"setup"}},
        // A task and an exit posted before run() wait for the setup.
        RunOrderCase{"ExitBeforeRun",
                     [](const AppHandle& app, std::vector<std::string>& steps) {
                       // The task holds a reference to the test's steps, which are declared before
                       // the application and so outlive it.
                       app.run_on_main_thread([&steps] { steps.push_back("task"); });
                       // Posted after the task, and the expected steps still contain "task": an
                       // exit does not overtake work queued before it.
                       app.exit(4);
                     },
                     nullptr, nullptr, {{Kind::Ready, 0}, {Kind::ExitRequested, 4}, {Kind::Exit, 4}}, 4,
                     {"setup", "task"}},
        RunOrderCase{"ExitDuringSetup", nullptr,
                     [](const AppHandle& app) -> platform::Result<> {
                       // The setup itself succeeds, so the run still starts with Ready and code 0;
                       // the 5 first shows in ExitRequested.
                       app.exit(5);
                       return {};
                     },
                     nullptr, {{Kind::Ready, 0}, {Kind::ExitRequested, 5}, {Kind::Exit, 5}}, 5, {"setup"}},
        // The first exit counts.
        RunOrderCase{"SecondExitIgnored", nullptr, nullptr,
                     [](const AppHandle& app, RunEvent& e) {
                       if (e.kind != Kind::Ready) return;
                       app.exit(6);
                       // The 7 must not turn up anywhere: ExitRequested, Exit and the status all
                       // carry 6.
                       app.exit(7);
                     },
                     {{Kind::Ready, 0}, {Kind::ExitRequested, 6}, {Kind::Exit, 6}}, 6, {"setup"}},
        // No run event at all, and what was posted before run() never runs.
        RunOrderCase{"FailedSetup",
                     [](const AppHandle& app, std::vector<std::string>& steps) {
                       app.run_on_main_thread([&steps] { steps.push_back("task"); });
                     },
                     [](const AppHandle&) -> platform::Result<> { return platform::failure("no way"); },
                     nullptr, {}, 1, {"setup"}},
        // The loop runs on: an exit requested from another thread ends it.
        RunOrderCase{"ExitFromAnotherThread", nullptr, nullptr,
                     [](const AppHandle& app, RunEvent& e) {
                       // The thread is detached and may start after this callback has returned, so
                       // it takes its own copy of the handle instead of the reference.
                       if (e.kind == Kind::Ready) std::thread([app] { app.exit(8); }).detach();
                     },
                     {{Kind::Ready, 0}, {Kind::ExitRequested, 8}, {Kind::Exit, 8}}, 8, {"setup"}}),
    run_order_name);

// An application runs once. The first run ends normally with 0, and the second has to return 1
// without calling the callback.
TEST_F(ContractTest, SecondRunIsRefusedWithoutEvents) {
  platform::Builder builder;
  auto app = builder.build(contract_config());
  ASSERT_TRUE(app) << app.error().message;
  std::vector<SeenEvent> events;
  auto record = [&](const AppHandle& handle, RunEvent& event) {
    events.push_back({event.kind, event.exit_code});
    // Should the second run start after all, this also ends it, so the test would fail on the
    // status and not hang.
    if (event.kind == Kind::Ready) handle.exit(0);
  };
  ASSERT_EQ(app->run(record), 0);
  // Drops the first run's events, so that whatever is in the list afterwards came from the second.
  events.clear();
  EXPECT_EQ(app->run(record), 1);
  EXPECT_TRUE(events.empty());
}

// ------------------------------------------------------------- window rules

struct WindowRuleCase {
  const char* name;
  std::string label;
  std::string url;  // empty: the backend's page
  // Makes a window with the same label first, so that the one under test finds the label taken.
  bool twice;
  // Compared as a whole, so each backend has to use exactly this wording.
  std::string error;
};

void PrintTo(const WindowRuleCase& c, std::ostream* os) { *os << c.name; }

class WindowRules : public ContractTest, public testing::WithParamInterface<WindowRuleCase> {};

// Tries the creation inside setup, which is on the main thread, so the configuration is the only
// reason left for a refusal. The error is kept and compared after the run.
TEST_P(WindowRules, RefusedWithTheSameText) {
  const auto& c = GetParam();
  std::optional<std::string> error;
  platform::Builder builder;
  builder.setup([&](const AppHandle& app) -> platform::Result<> {
    auto config = [&] {
      platform::WindowConfig config;
      config.label = c.label;
      // An empty url in a case selects the backend's page, which is why the case without an
      // address uses a single space.
      config.url = c.url.empty() ? contract::page_url() : c.url;
      return config;
    };
    if (c.twice) {
      // A failure here fails the setup and with it the run, so it cannot be taken for the refusal
      // being tested.
      if (auto first = app.create_window(config()); !first) return std::unexpected(first.error());
    }
    auto made = app.create_window(config());
    if (!made) error = made.error().message;
    // Ends the run whether or not the window was made; a window made by mistake is then reported
    // by the missing error.
    app.exit(0);
    return {};
  });
  auto app = builder.build(contract_config());
  ASSERT_TRUE(app) << app.error().message;
  EXPECT_EQ(app->run([](const AppHandle&, RunEvent&) {}), 0);
  ASSERT_TRUE(error.has_value()) << "the window was made";
  EXPECT_EQ(*error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Contract, WindowRules,
    testing::Values(
        WindowRuleCase{"NoLabel", "", "", false, "a window needs a label"},
        WindowRuleCase{"LabelTaken", "main", "", true, "a window labelled 'main' already exists"},
        WindowRuleCase{"NoUrl", "main", " ", false, "invalid window URL ' ': not an absolute address"},
        WindowRuleCase{"RelativeUrl", "main", "parlora/home", false,
                       "invalid window URL 'parlora/home': not an absolute address"},
        WindowRuleCase{"SchemeStartsWithDigit", "main", "1http://x/", false,
                       "invalid window URL '1http://x/': not an absolute address"},
        WindowRuleCase{"SpaceInUrl", "main", "https://exa mple/", false,
                       "invalid window URL 'https://exa mple/': not an absolute address"}),
    [](const testing::TestParamInfo<WindowRuleCase>& info) { return std::string(info.param.name); });

// Off the main thread, and after the end: refused, and a window that was
// made is gone and says so.
TEST_F(ContractTest, WindowsAndTraysOutsideTheLoopAreRefused) {
  // Both stay empty if the creation is accepted, and an empty optional does not equal the expected
  // text.
  std::optional<std::string> off_thread_window, off_thread_tray;
  // Kept past the end of the run to check that a window object still held by the product answers
  // with an error once its window is gone.
  std::shared_ptr<platform::Window> window;
  platform::Builder builder;
  builder.setup([&](const AppHandle& app) -> platform::Result<> {
    platform::WindowConfig config;
    config.label = "main";
    config.url = contract::page_url();
    auto made = app.create_window(std::move(config));
    if (!made) return std::unexpected(made.error());
    window = *made;
    // The main thread waits in join(), so the refusal has to come on the calling thread. A backend
    // that passed the request to the main loop and waited for it would deadlock here.
    std::thread([&, app] {
      platform::WindowConfig other;
      // A label nobody uses, so the thread is the only ground for refusing.
      other.label = "other";
      other.url = contract::page_url();
      if (auto w = app.create_window(std::move(other)); !w) off_thread_window = w.error().message;
      if (auto t = app.create_tray(platform::TrayConfig{}); !t) off_thread_tray = t.error().message;
    }).join();
    app.exit(0);
    return {};
  });
  auto app = builder.build(contract_config());
  ASSERT_TRUE(app) << app.error().message;
  ASSERT_EQ(app->run([](const AppHandle&, RunEvent&) {}), 0);
  EXPECT_EQ(off_thread_window, "windows can only be created on the main thread");
  EXPECT_EQ(off_thread_tray, "the tray can only be created on the main thread");

  auto handle = app->handle();
  // The window made in setup is no longer found by its label once the loop has ended.
  EXPECT_EQ(handle.get_window("main"), nullptr);
  platform::WindowConfig late;
  late.label = "late";
  late.url = contract::page_url();
  auto refused = handle.create_window(std::move(late));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "the application has ended");
  auto tray = handle.create_tray(platform::TrayConfig{});
  ASSERT_FALSE(tray);
  EXPECT_EQ(tray.error().message, "the application has ended");
  ASSERT_NE(window, nullptr);
  auto shown = window->show();
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error().message, "window 'main' is closed");
}

// --------------------------------------------------------------- page calls

struct Reports {
  // Guards seen, which the invoke handler fills while another thread waits for it to grow.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<nlohmann::json> seen;

  void add(nlohmann::json report) {
    std::lock_guard lock(mutex);
    seen.push_back(std::move(report));
    changed.notify_all();
  }
  // Waits until at least count reports are in and returns a copy made under the lock. After a
  // timeout it returns what has come so far, so the caller has to compare the contents.
  std::vector<nlohmann::json> wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, kWait, [&] { return seen.size() >= count; });
    return seen;
  }
};

// Each call makes two trips: the page sends the command, gets its answer, and sends that answer
// back as a "report" call, which the handler stores. The page makes its calls in sequence, so the
// reports can be compared in the order of the cases.
TEST_F(ContractTest, PageCallsRoundTrip) {
  struct Case {
    contract::PageCall call;
    nlohmann::json report;
  };
  const std::vector<Case> cases = {
      {{"echo", {{"a", 1}, {"text", "\u00e9"}}}, {{"ok", true}, {"value", {{"a", 1}, {"text", "\u00e9"}}}}},
      // A page passing nothing passes {}.
      {{"echo", nullptr}, {{"ok", true}, {"value", nlohmann::json::object()}}},
      {{"fail", nlohmann::json::object()}, {{"ok", false}, {"value", "refused"}}},
      {{"nobody", nlohmann::json::object()}, {{"ok", false}, {"value", "command nobody not found"}}},
      {{42, nlohmann::json::object()}, {{"ok", false}, {"value", "command name must be a string"}}},
      {{"echo", nlohmann::json::array({1, 2})}, {{"ok", false}, {"value", "command arguments must be an object"}}},
      // The answer's broken UTF-8 is replaced, not the answer lost.
      {{"broken", nlohmann::json::object()}, {{"ok", true}, {"value", "a\xef\xbf\xbd" "b"}}},
  };
  Reports reports;
  std::vector<std::string> windows_seen;
  platform::Builder builder;
  builder.invoke_handler([&](const AppHandle&, platform::Invoke& call) {
    windows_seen.push_back(call.window_label);
    if (call.command == "report") {
      reports.add(call.args);
      // The page waits for this answer before its next call, so a report left unanswered would
      // hold up the rest of the list.
      call.responder.resolve(nullptr);
    } else if (call.command == "echo") {
      call.responder.resolve(call.args);
    } else if (call.command == "fail") {
      call.responder.reject("refused");
    } else if (call.command == "broken") {
      // The literal is split because a hex escape takes in all hex digits that follow, and b is
      // one.
      call.responder.resolve("a\xff" "b");
    } else {
      // False means the command is not known here; the page then gets "command nobody not found"
      // without the handler answering.
      return false;
    }
    return true;
  });
  builder.setup([&](const AppHandle& app) -> platform::Result<> {
    platform::WindowConfig config;
    config.label = "main";
    config.url = contract::page_url();
    if (auto made = app.create_window(std::move(config)); !made) return std::unexpected(made.error());
    std::vector<contract::PageCall> calls;
    for (const auto& c : cases) calls.push_back(c.call);
    contract::page_makes_calls(app, "main", std::move(calls));
    return {};
  });
  auto app = builder.build(contract_config());
  ASSERT_TRUE(app) << app.error().message;
  // run() blocks the main thread, so the exit has to come from another one. It comes after a
  // timeout too, and a lost call then shows as a shorter list.
  std::thread waiter([&, handle = app->handle()] {
    reports.wait_for(cases.size());
    handle.exit(0);
  });
  EXPECT_EQ(app->run([](const AppHandle&, RunEvent&) {}), 0);
  // Once the thread is joined and the loop has ended, the reports are read below without the lock.
  waiter.join();
  std::vector<nlohmann::json> expected;
  for (const auto& c : cases) expected.push_back(c.report);
  EXPECT_THAT(reports.seen, ElementsAreArray(expected));
  for (const auto& label : windows_seen) EXPECT_EQ(label, "main");
}

// --------------------------------------------------------------------- tray

// Whatever the desktop has, the product hears once whether the icon is
// shown, on the main thread, after create_tray has returned.
TEST_F(ContractTest, TrayTellsWhetherItIsShown) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<bool> reports;
  // Starts true and is only ever set to false, so one bad report is enough to fail the test,
  // whatever follows it.
  bool on_main = true;
  bool created = false;
  std::thread::id main_thread;
  platform::Builder builder;
  builder.setup([&](const AppHandle& app) -> platform::Result<> {
    main_thread = std::this_thread::get_id();
    platform::TrayConfig config;
    config.id = "contract";
    config.menu = {platform::MenuEntry::item("quit", "Quit")};
    config.on_shown_changed = [&](const AppHandle&, bool shown) {
      std::lock_guard lock(mutex);
      // A report made from inside create_tray would find created still false, even though it came
      // on the main thread.
      if (std::this_thread::get_id() != main_thread || !created) on_main = false;
      reports.push_back(shown);
      changed.notify_all();
    };
    if (auto tray = app.create_tray(std::move(config)); !tray) return tray;
    created = true;
    // This may have no effect, as some desktops speak for themselves. The checks therefore ask for
    // a report but not for a certain value.
    contract::desktop_reports_tray(app, true);
    return {};
  });
  auto app = builder.build(contract_config());
  ASSERT_TRUE(app) << app.error().message;
  std::thread waiter([&, handle = app->handle()] {
    std::unique_lock lock(mutex);
    // Beyond the few seconds a desktop may take to say there is no tray.
    changed.wait_for(lock, kWait, [&] { return !reports.empty(); });
    lock.unlock();
    handle.exit(0);
  });
  EXPECT_EQ(app->run([](const AppHandle&, RunEvent&) {}), 0);
  waiter.join();
  ASSERT_FALSE(reports.empty()) << "on_shown_changed was never called";
  EXPECT_TRUE(on_main) << "a report came off the main thread or before create_tray returned";
  // No report repeats the one before it.
  for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_NE(reports[i], reports[i - 1]);
}

// A tray host that goes away (a panel that quits or crashes) takes the icon
// with it: the product hears "not shown", so that a close quits, and
// "shown" again from each host that comes back.
enum class HostChange { Leaves, Returns };

struct TrayHostCase {
  const char* name;
  std::vector<HostChange> changes;
  // Starts with the first "shown", so it is one longer than changes: {Leaves} gives {true, false}.
  std::vector<bool> reports;
};

void PrintTo(const TrayHostCase& c, std::ostream* os) { *os << c.name; }

class TrayHost : public ContractTest, public testing::WithParamInterface<TrayHostCase> {};

// The main thread runs the loop while a second thread plays the desktop. It makes one change at a
// time and waits for its report before the next, so two quick changes cannot merge into one.
TEST_P(TrayHost, ComingAndGoingIsReported) {
  const auto& c = GetParam();
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<bool> reports;
  bool can_change = true;
  platform::Builder builder;
  builder.setup([&](const AppHandle& app) -> platform::Result<> {
    if (!contract::tray_host_can_come_and_go(app)) {
      std::lock_guard lock(mutex);
      can_change = false;
      app.exit(0);
      return {};
    }
    platform::TrayConfig config;
    config.id = "contract";
    config.menu = {platform::MenuEntry::item("quit", "Quit")};
    config.on_shown_changed = [&](const AppHandle&, bool shown) {
      std::lock_guard lock(mutex);
      reports.push_back(shown);
      changed.notify_all();
    };
    if (auto tray = app.create_tray(std::move(config)); !tray) return tray;
    contract::desktop_reports_tray(app, true);
    return {};
  });
  auto app = builder.build(contract_config());
  ASSERT_TRUE(app) << app.error().message;
  std::thread desktop([&, handle = app->handle()] {
    // True only if the count was reached in time and the host can be changed at all; anything else
    // stops the sequence.
    auto reports_reach = [&](std::size_t count) {
      std::unique_lock lock(mutex);
      return changed.wait_for(lock, kWait, [&] { return !can_change || reports.size() >= count; }) && can_change;
    };
    bool going = reports_reach(1);
    for (std::size_t i = 0; going && i < c.changes.size(); ++i) {
      if (c.changes[i] == HostChange::Leaves) contract::tray_host_leaves(handle);
      else contract::tray_host_returns(handle);
      // One report for the tray's first appearance and one for each change so far: after the
      // change at index 0 there must be 2.
      going = reports_reach(i + 2);
    }
    handle.exit(0);
  });
  EXPECT_EQ(app->run([](const AppHandle&, RunEvent&) {}), 0);
  desktop.join();
  // Skipping returns from the test at once, so it has to come after join(): destroying a thread
  // that is still joinable ends the process.
  if (!can_change) GTEST_SKIP() << "this desktop's tray host cannot be taken away by the test";
  EXPECT_EQ(reports, c.reports);
}

INSTANTIATE_TEST_SUITE_P(
    Contract, TrayHost,
    testing::Values(TrayHostCase{"Leaves", {HostChange::Leaves}, {true, false}},
                    TrayHostCase{"LeavesAndReturns", {HostChange::Leaves, HostChange::Returns}, {true, false, true}},
                    TrayHostCase{"ReturnsASecondTime",
                                 {HostChange::Leaves, HostChange::Returns, HostChange::Leaves, HostChange::Returns},
                                 {true, false, true, false, true}}),
    [](const testing::TestParamInfo<TrayHostCase>& info) { return std::string(info.param.name); });

}  // namespace
