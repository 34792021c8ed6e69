// The real start-up starts the update check once everything else runs.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <nuvra/build_config.hpp>

#include "http_test_server.hpp"
#include "shell_run.hpp"
#include "update/check.hpp"
#include "update/check_settings.hpp"
#include "update/restart_handover.hpp"

namespace {

class StartupUpdateCheck : public shell_test::ShellRun {};

TEST_F(StartupUpdateCheck, AskForTheManifestAfterStartUp) {
  if (!nuvra::build::kSelfUpdate) GTEST_SKIP() << "a build without self-update starts no check";
  testing_http::HttpTestServer server([](const auto&, auto& exchange) { exchange.reply(404, "none"); });
  update::check_in_progress = false;
  start();
  // Registered while the check still waits out its delay: the check reads it when it runs.
  update::CheckSettings settings;
  settings.manifest_url = server.base_url() + "/downloads/linux/latest.json";
  app_->manage(std::make_shared<update::CheckSettings>(settings));

  EXPECT_TRUE(shell_test::headless::wait_until([&] { return !server.requests().empty(); }));
  ASSERT_FALSE(server.requests().empty());
  EXPECT_EQ(server.requests()[0].target, "/downloads/linux/latest.json");
  EXPECT_TRUE(shell_test::headless::wait_until([] { return !update::check_in_progress; }));
  EXPECT_TRUE(shell_test::headless::dialogs().empty()) << "a start-up check shows nothing";
}

// What an update script hands the program it starts, through the real start-up.
class StartupAfterUpdate : public shell_test::ShellRun {};

TEST_F(StartupAfterUpdate, ANewVersionConfirmsOnceItsWindowExists) {
  const auto marker = root_ / "new-version-started";
  setenv("NUVRA_UPDATE_STARTED_MARKER", marker.c_str(), 1);
  start();
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_TRUE(shell_test::headless::window("main")) << "confirmed without a main window";
  EXPECT_EQ(getenv("NUVRA_UPDATE_STARTED_MARKER"), nullptr) << "programs it starts would inherit it";
  EXPECT_TRUE(shell_test::headless::dialogs().empty());
}

TEST_F(StartupAfterUpdate, TheOldProgramStartedAgainSaysOnceWhy) {
  struct Case {
    const char* reason;
    const char* text;
  };
  const Case cases[] = {
      {"exited", "The new version ended before its window opened."},
      {"timed-out", "The new version did not open its window within 30 seconds and was ended."},
      {"not-installed", "The new version could not be put in place."},
      {"something else", "The new version could not be started."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(update::failed_update_text(c.reason),
              std::string(c.text) + " This is the version you had before; it is installed again.");
  }
  setenv("NUVRA_UPDATE_FAILED", "exited", 1);
  start();
  auto dialogs = shell_test::headless::wait_for_dialog_count(1);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].kind, shell_test::headless::DialogRecord::Kind::Error);
  EXPECT_EQ(dialogs[0].title, "Update failed");
  EXPECT_EQ(dialogs[0].text, update::failed_update_text("exited"));
  EXPECT_EQ(getenv("NUVRA_UPDATE_FAILED"), nullptr) << "a later update script would pass it on";
}

}  // namespace
