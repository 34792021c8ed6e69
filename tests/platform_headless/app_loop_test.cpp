#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/backend.hpp"
#include "platform/headless.hpp"
#include "running_app.hpp"
#include "stderr_capture.hpp"

namespace headless = platform::headless;
using platform::RunEvent;

namespace {

class AppLoopTest : public HeadlessTest {};

TEST_F(AppLoopTest, TasksFromManyThreadsRunOnTheMainThreadInTheOrderEachThreadPostedThem) {
  RunningApp running{platform::Builder{}};
  auto app = running.wait_ready();
  auto main_thread = headless::main_thread_id();
  ASSERT_TRUE(main_thread);

  std::mutex mutex;
  std::vector<std::pair<int, int>> ran;  // (poster, sequence)
  std::vector<std::thread::id> threads;
  constexpr int kPosters = 3, kTasks = 200;
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kTasks; ++i) {
        app.run_on_main_thread([&, p, i] {
          std::lock_guard lock(mutex);
          ran.emplace_back(p, i);
          threads.push_back(std::this_thread::get_id());
        });
      }
    });
  }
  for (auto& t : posters) t.join();
  ASSERT_TRUE(headless::wait_until([&] {
    std::lock_guard lock(mutex);
    return ran.size() == kPosters * kTasks;
  }));

  std::lock_guard lock(mutex);
  std::vector<int> next(kPosters, 0);
  for (auto [p, i] : ran) EXPECT_EQ(i, next[p]++) << "poster " << p;
  for (auto id : threads) EXPECT_EQ(id, *main_thread);
  EXPECT_NE(*main_thread, std::this_thread::get_id());
}

TEST_F(AppLoopTest, StateRegistryKeepsTheFirstRecordOfEachType) {
  RunningApp running{platform::Builder{}};
  auto app = running.wait_ready();
  auto first = std::make_shared<int>(1);
  EXPECT_TRUE(app.manage(first));
  EXPECT_FALSE(app.manage(std::make_shared<int>(2)));
  EXPECT_TRUE(app.manage(std::make_shared<std::string>("other type")));
  EXPECT_EQ(app.try_state<int>(), first);
  EXPECT_EQ(*app.try_state<std::string>(), "other type");
  EXPECT_EQ(app.try_state<double>(), nullptr);
}

TEST_F(AppLoopTest, ExitDeliversExitRequestedThenExitOnTheMainThreadAndRunReturnsTheCode) {
  std::mutex mutex;
  std::vector<std::pair<RunEvent::Kind, std::thread::id>> seen;
  RunningApp running{platform::Builder{}, [&](const platform::AppHandle&, RunEvent& event) {
                       std::lock_guard lock(mutex);
                       seen.emplace_back(event.kind, std::this_thread::get_id());
                     }};
  auto app = running.wait_ready();
  auto main_thread = *headless::main_thread_id();

  std::thread([app] { app.exit(7); }).join();
  EXPECT_EQ(running.join(), 7);

  auto events = headless::run_events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, RunEvent::Kind::Ready);
  EXPECT_EQ(events[1].kind, RunEvent::Kind::ExitRequested);
  EXPECT_EQ(events[1].exit_code, 7);
  EXPECT_EQ(events[2].kind, RunEvent::Kind::Exit);
  std::lock_guard lock(mutex);
  ASSERT_EQ(seen.size(), 3u);
  for (auto& [kind, thread] : seen) EXPECT_EQ(thread, main_thread);

  // The loop has ended: nothing posted now runs, a later exit changes nothing.
  bool ran = false;
  app.run_on_main_thread([&] { ran = true; });
  app.exit(3);
  EXPECT_FALSE(headless::run_on_main([] {}, std::chrono::milliseconds(0)));
  EXPECT_FALSE(ran);
  EXPECT_EQ(headless::run_events().size(), 3u);
}

TEST_F(AppLoopTest, FailingSetupIsReportedOnStderrAndEndsWithStatusOne) {
  platform::Builder builder;
  builder.setup([](const platform::AppHandle&) -> platform::Result<> {
    return platform::failure("no folder for you");
  });
  test_support::StderrCapture captured_stderr;
  RunningApp running{std::move(builder)};
  EXPECT_EQ(running.join(), 1);
  std::string err = captured_stderr.text();
  EXPECT_EQ(err, "Failed to setup app: no folder for you\n");
  EXPECT_FALSE(headless::wait_for_app(std::chrono::milliseconds(0)));
  EXPECT_TRUE(headless::run_events().empty());
}

TEST_F(AppLoopTest, SetupRunsOnTheMainThreadBeforeTasksPostedEarlier) {
  std::vector<std::string> order;
  platform::Builder builder;
  builder.setup([&](const platform::AppHandle& app) -> platform::Result<> {
    order.push_back("setup");
    // Only the main thread may create windows; setup runs there.
    auto window = app.create_window(window_config("w", "http://127.0.0.1/"));
    if (!window) return std::unexpected(window.error());
    return {};
  });
  auto app = builder.build(platform::AppConfig{"com.example.t", "T", "1", {}});
  ASSERT_TRUE(app);
  auto handle = app->handle();
  handle.run_on_main_thread([&] { order.push_back("task"); });
  handle.run_on_main_thread([handle] { handle.exit(0); });
  EXPECT_EQ(app->run({}), 0);
  EXPECT_THAT(order, testing::ElementsAre("setup", "task"));

  // Once the loop has ended, even on this thread.
  auto late = handle.create_window(window_config("x", "http://127.0.0.1/"));
  EXPECT_FALSE(late);
}

TEST_F(AppLoopTest, UnavailableToolkitFailsTheBuildWithContextUnavailable) {
  headless::set_toolkit_available(false);
  auto app = platform::Builder{}.build(platform::AppConfig{"com.example.t", "T", "1", {}});
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error().kind, platform::BuildError::Kind::ContextUnavailable);
  headless::set_toolkit_available(true);
  EXPECT_TRUE(platform::Builder{}.build(platform::AppConfig{"com.example.t", "T", "1", {}}));
}

TEST_F(AppLoopTest, ConfigDirFollowsXdgConfigHome) {
  auto app = platform::Builder{}.build(platform::AppConfig{"com.example.cfg", "T", "1", {}});
  ASSERT_TRUE(app);
  // Put back what the environment held before.
  struct Restore {
    std::string name;
    std::optional<std::string> value;
    ~Restore() { value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str()); }
  };
  auto saved = [](const char* name) {
    const char* value = std::getenv(name);
    return Restore{name, value ? std::optional<std::string>(value) : std::nullopt};
  };
  Restore xdg = saved("XDG_CONFIG_HOME"), home = saved("HOME");

  setenv("XDG_CONFIG_HOME", "/tmp/xdg-here", 1);
  EXPECT_EQ(app->handle().config_dir().value(), "/tmp/xdg-here/com.example.cfg");
  setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(app->handle().config_dir().value(), "/home/someone/.config/com.example.cfg");
}

}  // namespace
