#pragma once
// A headless app with a main window and the updater's settings registered,
// run on a thread of its own (its main thread).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

#include "platform/app.hpp"
#include "platform/headless.hpp"
#include "update/check_settings.hpp"

namespace update_test {

class UpdateApp {
 public:
  // `extra_setup` runs in the setup hook after the window exists.
  explicit UpdateApp(update::CheckSettings settings,
                     std::function<platform::Result<>(const platform::AppHandle&)> extra_setup = {}) {
    platform::Builder builder;
    builder.setup([settings, extra_setup](const platform::AppHandle& app) -> platform::Result<> {
      app.manage(std::make_shared<update::CheckSettings>(settings));
      platform::WindowConfig config;
      config.label = "main";
      config.title = "Nuvra Parlora";
      config.url = "http://127.0.0.1:9/parlora";
      if (auto window = app.create_window(config); !window) return std::unexpected(window.error());
      if (extra_setup) return extra_setup(app);
      return {};
    });
    auto app = builder.build(platform::AppConfig{"com.nuvra.parlora.update-test", "Nuvra Parlora", "0.19.0", {}});
    if (!app) {
      ADD_FAILURE() << "build failed: " << app.error().message;
      return;
    }
    thread_ = std::thread([app = std::move(*app)]() mutable { app.run({}); });
    handle_ = platform::headless::wait_for_app();
    if (!handle_) ADD_FAILURE() << "the app did not finish its setup";
  }
  UpdateApp(const UpdateApp&) = delete;
  UpdateApp& operator=(const UpdateApp&) = delete;
  ~UpdateApp() {
    if (!thread_.joinable()) return;
    if (handle_) handle_->exit(0);
    thread_.join();
  }

  const platform::AppHandle& handle() const { return *handle_; }
  bool ready() const { return handle_.has_value(); }

 private:
  std::optional<platform::AppHandle> handle_;
  std::thread thread_;
};

}  // namespace update_test
