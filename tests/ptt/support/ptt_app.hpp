#pragma once
// A running headless application set up the way start-up sets up push-to-talk:
// the state registered from a settings file in a fresh folder, the main
// window created, the page-command dispatcher in place. Its loop runs on a
// thread of its own, which is the main thread.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "lib/commands.hpp"
#include "manual_clock.hpp"
#include "platform/app.hpp"
#include "platform/headless.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"
#include "temp_folder.hpp"

struct PttAppOptions {
  settings::Settings settings = settings::Settings::defaults();
  bool main_window = true;
  // false: no AppState is registered (what start-up leaves when it fails
  // before that step).
  bool register_state = true;
  // How the settings reach the disk (a slow disk); the real save when empty.
  state::SettingsWriter::Save save = {};
};

// Ends the listener and hook threads that ptt::start left running, so that
// none is still inside the headless backend while the process exits and its
// records are destroyed. The listener reports its end on stderr as usual.
inline bool stop_input_threads() {
  namespace headless = platform::headless;
  headless::set_listener_failure("input tests finished");
  headless::post_hook_quit();
  return headless::wait_until([] {
    auto hooks = headless::hooks();
    return hooks.waiting == 0 && !hooks.mouse_installed && !hooks.keyboard_installed &&
           !headless::wait_for_listeners(1, std::chrono::milliseconds(0));
  });
}

class PttApp {
 public:
  explicit PttApp(PttAppOptions options = {}) : clock(std::make_shared<ManualClock>()) {
    namespace headless = platform::headless;
    headless::reset();
    settings_path = folder / "config" / "settings.json";
    platform::Builder builder;
    builder.invoke_handler(lib::dispatch_command)
        .setup([this, options](const platform::AppHandle& app) -> platform::Result<> {
          if (options.register_state) {
            settings::LoadedFile loaded{options.settings, {}, false, std::nullopt};
            app.manage(std::make_shared<state::AppState>(
                std::move(loaded), settings_path, clock,
                options.save ? options.save : state::SettingsWriter::Save(state::SettingsWriter::default_save)));
          }
          if (options.main_window) {
            platform::WindowConfig config;
            config.label = "main";
            config.title = "Nuvra Parlora";
            config.url = "http://127.0.0.1:9/parlora";
            if (auto window = app.create_window(config); !window) return std::unexpected(window.error());
          }
          return {};
        });
    platform::AppConfig config;
    config.identifier = "com.nuvra.parlora.test";
    config.product_name = "Nuvra Parlora";
    config.version = "0.19.0";
    auto built = builder.build(config);
    if (!built) throw std::runtime_error("headless app not built: " + built.error().message);
    loop_ = std::thread([app = std::move(*built)]() mutable { app.run(nullptr); });
    auto handle = headless::wait_for_app();
    if (!handle) {
      loop_.detach();
      throw std::runtime_error("headless app did not start");
    }
    app_ = std::make_unique<platform::AppHandle>(*handle);
    state_ = state::AppState::of(*app_);
  }

  ~PttApp() {
    app_->exit(0);
    platform::headless::wait_for_exit();
    if (loop_.joinable()) loop_.join();
    platform::headless::reset();
  }

  PttApp(const PttApp&) = delete;
  PttApp& operator=(const PttApp&) = delete;

  const platform::AppHandle& app() const { return *app_; }
  state::AppState& state() const { return *state_; }

  // Scripts the main window's page was given.
  std::vector<std::string> evals() const { return platform::headless::evals("main"); }

  // Waits until the settings file holds every binding set so far.
  bool saved() const { return state_->settings_writer.wait_until_written(std::chrono::seconds(10)); }

  bool pressed() const {
    std::lock_guard lock(state_->ptt_mutex);
    return state_->ptt_state.pressed;
  }
  std::optional<std::string> ignored() const {
    std::lock_guard lock(state_->ignore_mutex);
    return state_->ignore_until_release;
  }

  std::shared_ptr<ManualClock> clock;
  test_support::TempFolder folder;
  std::filesystem::path settings_path;

 private:
  std::unique_ptr<platform::AppHandle> app_;
  std::shared_ptr<state::AppState> state_;
  std::thread loop_;
};
