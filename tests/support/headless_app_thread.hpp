#pragma once
// A headless app run on a thread of its own, which becomes its main thread:
// built, set up, and asked to exit and joined when the test is done.
#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <utility>

#include "platform/app.hpp"
#include "platform/headless.hpp"

namespace test_support {

class HeadlessAppThread {
 public:
  // Waits until the setup hook has finished; a failed build or setup fails
  // the test and leaves the app not ready.
  HeadlessAppThread(platform::Builder builder, platform::AppConfig config) {
    auto app = builder.build(std::move(config));
    if (!app) {
      ADD_FAILURE() << "build failed: " << app.error().message;
      return;
    }
    thread_ = std::thread([app = std::move(*app)]() mutable { app.run({}); });
    handle_ = platform::headless::wait_for_app();
    if (!handle_) ADD_FAILURE() << "the app did not finish its setup";
  }
  HeadlessAppThread(const HeadlessAppThread&) = delete;
  HeadlessAppThread& operator=(const HeadlessAppThread&) = delete;
  ~HeadlessAppThread() {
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

}  // namespace test_support
