#pragma once
// A headless app with a main window and the updater's settings registered,
// run on a thread of its own (its main thread).
#include <functional>
#include <memory>

#include "headless_app_thread.hpp"
#include "platform/app.hpp"
#include "update/check_settings.hpp"

namespace update_test {

class UpdateApp {
 public:
  // `extra_setup` runs in the setup hook after the window exists.
  explicit UpdateApp(update::CheckSettings settings,
                     std::function<platform::Result<>(const platform::AppHandle&)> extra_setup = {})
      : app_(builder(std::move(settings), std::move(extra_setup)),
             platform::AppConfig{"com.nuvra.parlora.update-test", "Nuvra Parlora", "0.19.0", {}}) {}

  const platform::AppHandle& handle() const { return app_.handle(); }
  bool ready() const { return app_.ready(); }

 private:
  static platform::Builder builder(update::CheckSettings settings,
                                   std::function<platform::Result<>(const platform::AppHandle&)> extra_setup) {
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
    return builder;
  }

  test_support::HeadlessAppThread app_;
};

}  // namespace update_test
