// The real start-up starts the update check once everything else runs.
#include <gtest/gtest.h>

#include <memory>

#include <nuvra/build_config.hpp>

#include "http_test_server.hpp"
#include "shell_run.hpp"
#include "update/check.hpp"
#include "update/check_settings.hpp"

namespace {

class StartupUpdateCheck : public shell_test::ShellRun {};

TEST_F(StartupUpdateCheck, AskForTheManifestAfterStartUp) {
  if (!nuvra::build::SELF_UPDATE) GTEST_SKIP() << "a build without self-update starts no check";
  testing_http::HttpTestServer server([](const auto&, auto& exchange) { exchange.reply(404, "none"); });
  update::CHECK_IN_PROGRESS = false;
  start();
  // Registered while the check still waits out its delay: the check reads it when it runs.
  update::CheckSettings settings;
  settings.manifest_url = server.base_url() + "/downloads/linux/latest.json";
  app_->manage(std::make_shared<update::CheckSettings>(settings));

  EXPECT_TRUE(shell_test::headless::wait_until([&] { return !server.requests().empty(); }));
  ASSERT_FALSE(server.requests().empty());
  EXPECT_EQ(server.requests()[0].target, "/downloads/linux/latest.json");
  EXPECT_TRUE(shell_test::headless::wait_until([] { return !update::CHECK_IN_PROGRESS; }));
  EXPECT_TRUE(shell_test::headless::dialogs().empty()) << "a start-up check shows nothing";
}

}  // namespace
