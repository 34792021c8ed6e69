// Start-up, the way out, folders, window creation rules, and a second
// launch bringing the window forward.
#include <atomic>
#include <filesystem>
#include <thread>

#include "app_harness.hpp"
#include "local_http_server.hpp"
#include "platform/system.hpp"
#include "scoped_env.hpp"
#include "stderr_capture.hpp"
#include "test_paths.hpp"
#include "virtual_display.hpp"

namespace gtk_test {
namespace {

using platform::AppHandle;
using platform::RunEvent;
namespace fs = std::filesystem;

std::vector<RunEvent::Kind> kinds_of(const AppRun& run) {
  std::vector<RunEvent::Kind> kinds;
  for (const auto& event : run.events) kinds.push_back(event.kind);
  return kinds;
}

class LifecycleTest : public GtkAppTest {};

TEST_F(LifecycleTest, FailingSetupIsShownInADialogAndEndsWithStatusOne) {
  setup = [](const AppHandle&) -> platform::Result<> { return platform::failure("no folder for settings"); };
  identity.product_name = unique_name("Setup failure");
  bool scenario_ran = false;
  std::atomic<bool> ended{false};
  bool dialog_seen = false;
  // A program started from the menu has nobody reading its stderr.
  std::thread user([&] { dialog_seen = answer_dialog(identity.product_name, "Return", ended); });
  test_support::StderrCapture captured_stderr;
  AppRun run = run_app([&](const AppHandle&) { scenario_ran = true; });
  ended = true;
  user.join();
  std::string err = captured_stderr.text();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(dialog_seen) << "no dialog titled '" << identity.product_name << "'";
  EXPECT_NE(err.find("Failed to setup app: no folder for settings\n"), std::string::npos) << err;
  EXPECT_FALSE(scenario_ran) << "the app must not report ready after a failed setup";
}

TEST_F(LifecycleTest, ExitRequestedDuringSetupEndsTheLoopWithItsCode) {
  setup = [](const AppHandle& app) -> platform::Result<> {
    app.exit(7);
    return {};
  };
  AppRun run = run_app([](const AppHandle&) {});
  EXPECT_EQ(run.exit_code, 7);
  EXPECT_EQ(kinds_of(run), (std::vector<RunEvent::Kind>{RunEvent::Kind::Ready, RunEvent::Kind::ExitRequested,
                                                        RunEvent::Kind::Exit}));
  ASSERT_EQ(run.events.size(), 3u);
  EXPECT_EQ(run.events[1].exit_code, 7);
}

TEST_F(LifecycleTest, ConfigFolderFollowsTheXdgConvention) {
  ScopedEnv env;
  fs::path home = sandbox_folder() / unique_name("home");
  env.set("HOME", home.string());
  struct Case {
    std::optional<std::string> xdg_config_home;
    fs::path expected;
  };
  const std::vector<Case> cases = {
      {"/srv/conf", "/srv/conf/com.nuvra.platform-gtk-test"},
      {std::nullopt, home / ".config/com.nuvra.platform-gtk-test"},
      {"relative/ignored", home / ".config/com.nuvra.platform-gtk-test"},
  };
  run_app([&](const AppHandle& app) {
    for (const Case& c : cases) {
      if (c.xdg_config_home) {
        env.set("XDG_CONFIG_HOME", *c.xdg_config_home);
      } else {
        env.unset("XDG_CONFIG_HOME");
      }
      auto dir = app.config_dir();
      ASSERT_TRUE(dir) << dir.error().message;
      EXPECT_EQ(*dir, c.expected);
    }
  });
}

TEST_F(LifecycleTest, IdentifierThatIsNoFolderNameIsAnError) {
  identity.identifier = "../escape";
  run_app([&](const AppHandle& app) { EXPECT_FALSE(app.config_dir()); });
}

TEST_F(LifecycleTest, WindowCreationRules) {
  LocalHttpServer server{{{"/", "<!doctype html><title>x</title>"}}};
  setup = [&](const AppHandle& app) -> platform::Result<> {
    auto first = app.create_window(page_window("main", unique_name("Rules"), server.url("/")));
    EXPECT_TRUE(first);
    EXPECT_FALSE(app.create_window(page_window("main", "Again", server.url("/")))) << "labels are unique";
    EXPECT_FALSE(app.create_window(page_window("bad", "Bad", "not a url")));
    // What a web URL parser keeps, such as a "%" that starts no escape, loads.
    EXPECT_TRUE(app.create_window(page_window("percent", "Percent", server.url("/100%/a%zz"))));
    EXPECT_FALSE(app.create_window(page_window("", "Unlabelled", server.url("/"))));
    return {};
  };
  run_app([&](const AppHandle& app) {
    EXPECT_TRUE(app.get_window("main"));
    EXPECT_FALSE(app.get_window("bad"));
    EXPECT_FALSE(app.create_window(page_window("worker", "Worker", server.url("/"))))
        << "windows are made on the main thread only";
  });
}

// The first instance holds the lock when the app is built, so it answers a
// second launch's request over the socket beside the lock.
TEST_F(LifecycleTest, SecondLaunchBringsTheHiddenWindowForward) {
  const std::string lock_name = "Local\\" + unique_name("Forward");
  auto lock = platform::InstanceLock::acquire(lock_name);
  ASSERT_EQ(lock.outcome(), platform::InstanceLock::Outcome::Acquired);
  const std::string title = unique_name("Forwarded Window");
  LocalHttpServer server{{{"/", R"(<!doctype html><body style="background:#1d4ed8;color:#fff;font:32px sans-serif">
      <p>platform gtk test page</p><script>__nuvraInvoke('report', { page: 'shown' });</script></body>)"}}};
  setup = [&](const AppHandle& app) -> platform::Result<> {
    auto window = app.create_window(page_window("main", title, server.url("/")));
    return window ? platform::Result<>{} : std::unexpected(window.error());
  };
  auto mapped = [&] {
    return !program_output({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}).empty();
  };
  run_app([&](const AppHandle& app) {
    auto window = app.get_window("main");
    ASSERT_TRUE(window);
    ASSERT_TRUE(reports.wait_for([](const nlohmann::json& e) { return e.value("page", "") == "shown"; }));
    EXPECT_FALSE(window->is_visible());
    EXPECT_FALSE(mapped());

    EXPECT_FALSE(platform::restore_window_by_title(lock_name, "No Such Window"));
    EXPECT_FALSE(platform::restore_window_by_title("Local\\" + unique_name("NeverHeld"), title));
    EXPECT_TRUE(platform::restore_window_by_title(lock_name, title));
    EXPECT_TRUE(window->is_visible());
    EXPECT_TRUE(eventually(mapped)) << "the window never appeared on the display";

    // Two animation frames after the page became visible, it has been painted.
    ASSERT_TRUE(window->eval(R"((function () {
      function painted() {
        requestAnimationFrame(function () { requestAnimationFrame(function () {
          __nuvraInvoke('report', { page: 'painted', visibility: document.visibilityState });
        }); });
      }
      if (document.visibilityState === 'visible') { painted(); return; }
      document.addEventListener('visibilitychange', function wait() {
        if (document.visibilityState !== 'visible') return;
        document.removeEventListener('visibilitychange', wait);
        painted();
      });
    })();)"));
    auto painted = reports.wait_for([](const nlohmann::json& e) { return e.value("page", "") == "painted"; });
    ASSERT_TRUE(painted) << "the shown page never drew a frame";
    {
      fs::path shots = test_paths::binary_dir() / "artifacts";
      fs::create_directories(shots);
      program_output({"import", "-window", "root", (shots / "platform_gtk_window.png").string()});
    }

    ASSERT_TRUE(window->hide());
    EXPECT_FALSE(window->is_visible());
    EXPECT_TRUE(eventually([&] { return !mapped(); }));
    ASSERT_TRUE(window->show());
    EXPECT_TRUE(eventually(mapped));
  });
}

}  // namespace
}  // namespace gtk_test
