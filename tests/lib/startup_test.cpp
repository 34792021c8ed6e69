// Start-up, single instance, window events and exit, on the headless backend.
#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <nuvra/build_config.hpp>

#include "lib/desktop_tweaks_script.hpp"
#include "platform/system.hpp"
#include "shell_run.hpp"
#include "state/app_state.hpp"
#include "stderr_capture.hpp"

namespace shell_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr char kReleaseSnippet[] = "window.__nuvraPtt && window.__nuvraPtt.release();";

std::size_t count_of(const std::vector<std::string>& scripts, const std::string& script) {
  return static_cast<std::size_t>(std::count(scripts.begin(), scripts.end(), script));
}

TEST_F(ShellRun, StartsWithSettingsTrayWindowAndPushToTalk) {
  write_settings("{\"base_url\": \"http://127.0.0.1:9/team/app/\", \"ptt_binding\": \"key:F8\"}");
  start();

  auto state = state::AppState::of(*app_);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->settings_path, config_dir() / "settings.json");
  EXPECT_EQ(state->binding_token(), "key:F8");

  ASSERT_TRUE(headless::tray());
  auto window = headless::window("main");
  ASSERT_TRUE(window);
  // The prefix stays; the trailing slash went with normalization.
  EXPECT_EQ(window->config.url, "http://127.0.0.1:9/team/app/parlora");
  EXPECT_EQ(window->config.title, "Nuvra Parlora");
  EXPECT_EQ(window->config.width, 1280);
  EXPECT_EQ(window->config.height, 820);
  EXPECT_EQ(window->config.min_width, 960);
  EXPECT_EQ(window->config.min_height, 620);
  EXPECT_EQ(window->config.initialization_script, lib::desktop_tweaks_script());
  EXPECT_TRUE(window->visible);

  ASSERT_TRUE(headless::wait_for_navigations_settled("main"));
  window = headless::window("main");
  ASSERT_EQ(window->navigations.size(), 1u);
  EXPECT_EQ(window->navigations[0].source, headless::NavigationRecord::Source::FirstLoad);
  EXPECT_TRUE(window->navigations[0].allowed) << "the first load is of the same origin";

  EXPECT_TRUE(headless::wait_for_listeners(1)) << "push-to-talk did not start listening";
}

TEST_F(ShellRun, MissingSettingsFileGivesDefaultsAndCreatesOnlyTheFolder) {
  start();
  EXPECT_TRUE(std::filesystem::is_directory(config_dir()));
  EXPECT_FALSE(std::filesystem::exists(config_dir() / "settings.json"));
  auto window = headless::window("main");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->config.url, std::string(nuvra::build::kDefaultBaseUrl) + "/parlora");
  EXPECT_EQ(state::AppState::of(*app_)->binding_token(), "mouse:1");
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The user's own text survives the first binding change: a file the program
// could not use goes aside byte for byte, members it does not know stay.
TEST_F(ShellRun, ABindingChangeNeverLosesWhatTheUserWrote) {
  const std::string kDefault = nuvra::build::kDefaultBaseUrl;
  struct Case {
    const char* name;
    std::string content;
    std::string url;
    std::string note;
    bool kept_aside;
    std::string saved;
  } cases[] = {
      {"trailing_comma", "{\"base_url\": \"http://127.0.0.1:9/mine\", \"ptt_binding\": \"key:F2\",}\n",
       kDefault + "/parlora",
       "The settings file was ignored (it is not valid JSON); the default address " + kDefault + " is in use.", true,
       "{\n  \"base_url\": \"" + kDefault + "\",\n  \"ptt_binding\": \"key:F8\"\n}"},
      {"address_without_host", "{\"base_url\": \"http://\", \"theme\": \"dark\"}", kDefault + "/parlora",
       "The address in the settings file is not usable (it has no host); the default " + kDefault + " is in use.",
       true, "{\n  \"base_url\": \"" + kDefault + "\",\n  \"ptt_binding\": \"key:F8\",\n  \"theme\": \"dark\"\n}"},
      {"other_members", "{\"theme\": \"dark\", \"base_url\": \"http://127.0.0.1:9\", \"zoom\": [1, 2]}",
       "http://127.0.0.1:9/parlora", "", false,
       "{\n  \"base_url\": \"http://127.0.0.1:9\",\n  \"ptt_binding\": \"key:F8\",\n  \"theme\": \"dark\",\n"
       "  \"zoom\": [\n    1,\n    2\n  ]\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_settings(c.content);
    {
      test_support::StderrCapture quiet;
      start();
    }
    auto window = headless::window("main");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->config.url, c.url);
    EXPECT_EQ(window->config.load_failure_note, c.note);

    auto result = headless::invoke("main", "set_ptt_binding", nlohmann::json{{"token", "key:F8"}});
    ASSERT_TRUE(result.ok);
    ASSERT_TRUE(state::AppState::of(*app_)->settings_writer.wait_until_written(std::chrono::seconds(10)));
    EXPECT_EQ(file_text(config_dir() / "settings.json"), c.saved);
    EXPECT_EQ(std::filesystem::exists(config_dir() / "settings.json.unusable"), c.kept_aside);
    if (c.kept_aside) {
      EXPECT_EQ(file_text(config_dir() / "settings.json.unusable"), c.content);
    }
    app_->exit(0);
    EXPECT_EQ(join(), 0);
    TearDown();
    SetUp();
  }
}

TEST_F(ShellRun, ConfigurationFolderBlockedByFileStopsStartUp) {
  std::filesystem::create_directories(config_dir().parent_path());
  std::ofstream(config_dir()) << "in the way";

  test_support::StderrCapture captured_stderr;
  int status = lib::run();
  std::string err = captured_stderr.text();

  EXPECT_NE(status, 0);
  EXPECT_THAT(err, StartsWith("Failed to setup app: "));
  EXPECT_THAT(err, HasSubstr(config_dir().string()));
  EXPECT_FALSE(headless::tray()) << "nothing after the folder may have run";
  EXPECT_TRUE(headless::window_labels().empty());
}

TEST_F(ShellRun, TrayFailureStopsStartUpBeforeTheWindow) {
  headless::set_create_tray_failure("no tray for you");
  test_support::StderrCapture captured_stderr;
  int status = lib::run();
  std::string err = captured_stderr.text();

  EXPECT_NE(status, 0);
  EXPECT_EQ(err, "Failed to setup app: no tray for you\n");
  EXPECT_TRUE(headless::window_labels().empty());
}

TEST_F(ShellRun, WindowFailureStopsStartUpAfterTheTray) {
  headless::set_create_window_failure("no window for you");
  test_support::StderrCapture captured_stderr;
  int status = lib::run();
  std::string err = captured_stderr.text();

  EXPECT_NE(status, 0);
  EXPECT_EQ(err, "Failed to setup app: no window for you\n");
  EXPECT_TRUE(headless::tray()) << "the tray comes before the window";
}

TEST_F(ShellRun, NoDisplayAtAllIsSaidPlainlyAndExitsOne) {
  headless::set_toolkit_available(false, /*display_named=*/false);
  test_support::StderrCapture captured_stderr;
  int status = lib::run();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(captured_stderr.text(),
            "no display: Nuvra Parlora needs a graphical session (DISPLAY or WAYLAND_DISPLAY is not set)\n");
}

TEST_F(ShellRun, ToolkitUnavailableExits101) {
  headless::set_toolkit_available(false);
  test_support::StderrCapture captured_stderr;
  int status = lib::run();
  std::string err = captured_stderr.text();

  EXPECT_EQ(status, 101);
  EXPECT_THAT(err, HasSubstr("the generated application context failed during creation"));
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(ShellRun, SecondInstanceWithoutWindowReportsAndExitsZero) {
  auto first = platform::InstanceLock::acquire(nuvra::build::kSingleInstanceName);
  ASSERT_EQ(first.outcome(), platform::InstanceLock::Outcome::Acquired);

  test_support::StderrCapture captured_stderr;
  int status = lib::run();
  std::string err = captured_stderr.text();

  EXPECT_EQ(status, 0);
  EXPECT_EQ(err, "Nuvra Parlora is already running.\n");
  auto restores = headless::restore_requests();
  ASSERT_EQ(restores.size(), 1u);
  EXPECT_EQ(restores[0].lock_name, nuvra::build::kSingleInstanceName);
  EXPECT_EQ(restores[0].title, "Nuvra Parlora");
  EXPECT_FALSE(headless::tray()) << "a second instance builds nothing";
}

TEST_F(ShellRun, SecondInstanceBringsTheHiddenFirstWindowBack) {
  start();
  ASSERT_EQ(headless::press_close_button("main"), headless::CloseOutcome::Prevented);
  ASSERT_FALSE(headless::window("main")->visible);

  // In-process the second lock conflicts just as another process's would.
  test_support::StderrCapture captured_stderr;
  int second = lib::run();
  std::string err = captured_stderr.text();

  EXPECT_EQ(second, 0);
  EXPECT_EQ(err, "Nuvra Parlora is already running.\n");
  auto window = headless::window("main");
  EXPECT_TRUE(window->visible);
  EXPECT_TRUE(window->focused);
  ASSERT_EQ(headless::restore_requests().size(), 1u);
  EXPECT_TRUE(headless::restore_requests()[0].found);
}

TEST_F(ShellRun, CloseRequestHidesAndKeepsTheWindow) {
  start();
  auto before = headless::window("main")->calls;

  EXPECT_EQ(headless::press_close_button("main"), headless::CloseOutcome::Prevented);
  auto window = headless::window("main");
  EXPECT_FALSE(window->visible);
  EXPECT_FALSE(window->closed);
  EXPECT_NE(app_->get_window("main"), nullptr);
  ASSERT_EQ(window->calls.size(), before.size() + 1);
  EXPECT_EQ(window->calls.back(), "hide");

  // The page keeps receiving scripts while hidden, and other events do nothing.
  app_->get_window("main")->eval("1;");
  ASSERT_TRUE(headless::send_window_event("main", platform::WindowEvent::Kind::Focused));
  ASSERT_TRUE(headless::send_window_event("main", platform::WindowEvent::Kind::Resized));
  EXPECT_EQ(headless::window("main")->calls.size(), before.size() + 1);
  EXPECT_TRUE(headless::wait_for_eval("main", "1;"));
}

TEST_F(ShellRun, ExitRequestReleasesPushToTalk) {
  start();
  app_->exit(0);
  EXPECT_EQ(join(), 0);
  EXPECT_EQ(count_of(headless::evals("main"), kReleaseSnippet), 1u);
  auto events = headless::run_events();
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const platform::RunEvent& e) {
    return e.kind == platform::RunEvent::Kind::ExitRequested;
  }));
}

}  // namespace
}  // namespace shell_test
