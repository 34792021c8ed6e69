#pragma once
// Runs the real program start-up (lib::run) on the headless backend, with a
// profile folder of its own for every test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "lib/run.hpp"
#include "platform/headless.hpp"

namespace shell_test {

namespace headless = platform::headless;

class ShellRun : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::reset();
    std::string pattern = (std::filesystem::temp_directory_path() / "nuvra-lib-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
      auto dir = root_ / var;
      std::filesystem::create_directories(dir);
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
      setenv(var, dir.c_str(), 1);
    }
  }

  void TearDown() override {
    if (loop_.joinable()) {
      if (app_) app_->exit(0);
      loop_.join();
    }
    headless::reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  std::filesystem::path config_dir() const { return root_ / "XDG_CONFIG_HOME" / "com.nuvra.parlora"; }

  void write_settings(const std::string& json) {
    std::filesystem::create_directories(config_dir());
    std::ofstream(config_dir() / "settings.json", std::ios::binary) << json;
  }

  void write_base_url(const std::string& base_url) {
    write_settings("{\"base_url\": \"" + base_url + "\"}");
  }

  // Starts lib::run on a thread of its own (the app's main thread) and waits
  // until start-up has finished. Fails the test when it did not succeed.
  // `tray_shows_icon`: the desktop's tray then says at once that it shows
  // the icon, as one does within a moment; false leaves that unsaid.
  void start(bool tray_shows_icon = true) {
    loop_ = std::thread([this] { status_ = lib::run(); });
    ASSERT_TRUE(headless::wait_until([] { return headless::main_thread_id().has_value(); }))
        << "the event loop never started";
    app_ = headless::wait_for_app();
    ASSERT_TRUE(app_) << "start-up did not succeed";
    if (tray_shows_icon) {
      ASSERT_TRUE(headless::report_tray_shown(true));
    }
  }

  // Waits for lib::run to return (after an exit request) and gives its status.
  int join() {
    loop_.join();
    app_.reset();
    return status_;
  }

  std::filesystem::path root_;
  std::optional<platform::AppHandle> app_;
  std::thread loop_;
  int status_ = -1;
};

}  // namespace shell_test
