#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/dialog.hpp"
#include "platform/headless.hpp"
#include "platform/system.hpp"
#include "running_app.hpp"

namespace headless = platform::headless;
using headless::DialogRecord;
using testing::ElementsAre;

namespace {

class DialogsSystemTest : public HeadlessTest {};

TEST_F(DialogsSystemTest, DialogsAreRecordedAndQuestionsAnsweredFromTheQueueThenNo) {
  headless::queue_answers({true, false, true});
  platform::show_message(platform::MessageKind::Error, "Oops", "It broke.");
  EXPECT_TRUE(platform::ask_yes_no("Q1", "Sure?"));
  EXPECT_FALSE(platform::ask_yes_no("Q2", "Sure?"));
  std::thread([] { EXPECT_TRUE(platform::ask_yes_no("Q3", "From a worker")); }).join();
  EXPECT_FALSE(platform::ask_yes_no("Q4", "Queue is empty"));

  auto shown = headless::dialogs();
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0].kind, DialogRecord::Kind::Error);
  EXPECT_EQ(shown[0].title, "Oops");
  EXPECT_EQ(shown[0].text, "It broke.");
  EXPECT_EQ(shown[1].kind, DialogRecord::Kind::Question);
  EXPECT_EQ(shown[0].thread, std::this_thread::get_id());
  EXPECT_NE(shown[3].thread, std::this_thread::get_id());
  for (const auto& d : shown) EXPECT_FALSE(d.open);
}

TEST_F(DialogsSystemTest, HeldDialogBlocksItsCallerUntilDismissed) {
  headless::hold_dialogs(true);
  std::atomic<bool> flag{true};
  auto answer = std::async(std::launch::async, [&] {
    bool yes = platform::ask_yes_no("Update available", "Install?");
    flag = false;
    return yes;
  });
  auto open = headless::wait_for_open_dialog();
  ASSERT_TRUE(open);
  EXPECT_EQ(open->title, "Update available");
  EXPECT_TRUE(flag);  // the caller is still inside the dialog
  EXPECT_TRUE(headless::dismiss_dialog(true));
  EXPECT_TRUE(answer.get());
  EXPECT_FALSE(headless::dismiss_dialog());
}

TEST_F(DialogsSystemTest, HeldDialogOnTheMainThreadKeepsMainThreadTasksRunning) {
  RunningApp running{platform::Builder{}};
  auto app = running.wait_ready();
  headless::hold_dialogs(true);
  app.run_on_main_thread([] { platform::show_message(platform::MessageKind::Info, "Busy", "Wait."); });
  ASSERT_TRUE(headless::wait_for_open_dialog());
  // The dialog's own loop runs the next task while the dialog stays open.
  EXPECT_TRUE(headless::run_on_main([] {}));
  EXPECT_TRUE(headless::dialogs().front().open);
  EXPECT_TRUE(headless::dismiss_dialog());
  EXPECT_TRUE(headless::wait_until([] { return !headless::dialogs().front().open; }));

  // An exit while a question is open ends the loop; the question goes with it.
  app.run_on_main_thread([] { platform::ask_yes_no("Still there?", "Quit now"); });
  ASSERT_TRUE(headless::wait_for_open_dialog());
  app.exit(0);
  EXPECT_EQ(running.join(), 0);
  auto last = headless::dialogs().back();
  EXPECT_FALSE(last.open);
  EXPECT_FALSE(last.answer);
}

TEST_F(DialogsSystemTest, BrowserAndSpawnAreRecordedAndFailWhenScripted) {
  EXPECT_TRUE(platform::open_in_browser("https://accounts.example/"));
  headless::set_open_in_browser_failure("no browser");
  auto failed = platform::open_in_browser("http://127.0.0.1:1/");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "no browser");
  EXPECT_FALSE(platform::open_in_browser("file:///etc/passwd"));
  EXPECT_THAT(headless::opened_urls(),
              ElementsAre("https://accounts.example/", "http://127.0.0.1:1/", "file:///etc/passwd"));

  EXPECT_TRUE(platform::spawn_detached({"/bin/false-but-not-run", "x"}));
  EXPECT_FALSE(platform::spawn_detached({}));
  EXPECT_EQ(headless::spawned().front(), (std::vector<std::string>{"/bin/false-but-not-run", "x"}));
}

TEST_F(DialogsSystemTest, SpawnRunsTheProgramDetachedWhenAsked) {
  auto dir = std::filesystem::temp_directory_path() /
             ("headless-spawn-" + std::to_string(platform::current_process_id()));
  std::filesystem::create_directories(dir);
  auto marker = dir / "sid";
  headless::set_spawn_runs(true);
  // The child writes its session id and its own pid: equal when it leads a
  // session of its own.
  ASSERT_TRUE(platform::spawn_detached(
      {"sh", "-c", "echo \"$(cut -d' ' -f6 /proc/$$/stat) $$\" > '" + marker.string() + ".tmp' && mv '" +
                       marker.string() + ".tmp' '" + marker.string() + "'"}));
  ASSERT_TRUE(headless::wait_until([&] { return std::filesystem::exists(marker); }));
  std::ifstream in(marker);
  long sid = 0, pid = 0;
  in >> sid >> pid;
  EXPECT_EQ(sid, pid);

  auto missing = platform::spawn_detached({"/nonexistent/program"});
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().message, testing::HasSubstr("/nonexistent/program"));
  std::filesystem::remove_all(dir);
}

TEST_F(DialogsSystemTest, RestoreByTitleBringsTheRunningAppsWindowForward) {
  platform::Builder builder;
  builder.setup([](const platform::AppHandle& app) -> platform::Result<> {
    auto w = app.create_window(window_config("main", "http://127.0.0.1/", "Findable"));
    if (!w) return std::unexpected(w.error());
    return {};
  });
  RunningApp running{std::move(builder)};
  running.wait_ready();
  ASSERT_TRUE(headless::minimize_window("main"));

  EXPECT_FALSE(platform::restore_window_by_title("Local\\Lock", "Other title"));
  EXPECT_TRUE(platform::restore_window_by_title("Local\\Lock", "Findable"));
  auto state = headless::window("main");
  EXPECT_TRUE(state->visible);
  EXPECT_FALSE(state->minimized);
  EXPECT_TRUE(state->focused);
  EXPECT_THAT(state->calls, ElementsAre("show", "unminimize", "set_focus"));
  ASSERT_EQ(headless::restore_requests().size(), 2u);
  EXPECT_EQ(headless::restore_requests()[1].lock_name, "Local\\Lock");
}

}  // namespace
