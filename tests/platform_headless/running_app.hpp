#pragma once
// An app built on the headless backend and run on a thread of its own,
// which becomes its main thread; ended and joined when the test is done.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "platform/app.hpp"
#include "platform/headless.hpp"

class RunningApp {
 public:
  explicit RunningApp(platform::Builder builder, platform::RunEventHandler on_run_event = {}) {
    auto app = builder.build(platform::AppConfig{"com.example.headless-test", "Headless Test", "1.0", {}});
    if (!app) {
      ADD_FAILURE() << "build failed: " << app.error().message;
      return;
    }
    handle_.emplace(app->handle());
    thread_ = std::thread([app = std::move(*app), on_run_event]() mutable {
      app.run(on_run_event);
    });
  }
  RunningApp(const RunningApp&) = delete;
  RunningApp& operator=(const RunningApp&) = delete;
  ~RunningApp() {
    if (!thread_.joinable()) return;
    handle_->exit(0);
    thread_.join();
  }

  // The handle once setup has succeeded (fails the test otherwise).
  platform::AppHandle wait_ready() {
    auto app = platform::headless::wait_for_app();
    if (!app) {
      ADD_FAILURE() << "the app did not finish its setup";
      return *handle_;
    }
    return *app;
  }
  // Joins the main thread; its exit code.
  std::optional<int> join() {
    auto code = platform::headless::wait_for_exit();
    if (code) thread_.join();
    return code;
  }

 private:
  std::optional<platform::AppHandle> handle_;
  std::thread thread_;
};

inline platform::WindowConfig window_config(std::string label, std::string url,
                                            std::string title = {}) {
  platform::WindowConfig config;
  config.label = std::move(label);
  config.url = std::move(url);
  config.title = std::move(title);
  return config;
}

inline platform::TrayConfig tray_config(std::string id) {
  platform::TrayConfig config;
  config.id = std::move(id);
  return config;
}

// Resets the backend around every test.
class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::headless::reset(); }
  void TearDown() override { platform::headless::reset(); }
};
