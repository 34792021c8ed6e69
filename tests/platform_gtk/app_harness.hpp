#pragma once
// Runs a real gtk application inside a test: the main loop on the test's
// thread, the test's scenario on a worker thread started once the app is
// ready. Pages report back through the page command "report".
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app.hpp"
#include "program_output.hpp"

namespace gtk_test {

using namespace std::chrono_literals;

// Thread-safe list of what pages and callbacks reported.
class Log {
 public:
  void add(nlohmann::json entry);
  std::vector<nlohmann::json> entries() const;
  // Polls until an entry satisfies `match`; nullopt at the deadline.
  std::optional<nlohmann::json> wait_for(const std::function<bool(const nlohmann::json&)>& match,
                                         std::chrono::milliseconds limit = 30s) const;

 private:
  mutable std::mutex mutex_;
  std::vector<nlohmann::json> entries_;
};

// Polls `condition` until it holds or the deadline passes.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s);

struct AppRun {
  int exit_code = -1;
  std::vector<platform::RunEvent> events;
};

class GtkAppTest : public testing::Test {
 protected:
  // Every page report ("report" command) lands here, with its arguments.
  Log reports;
  // Extra command handling of a test; "report" is handled before it.
  platform::InvokeHandler commands;
  // Runs in the setup hook, on the main thread.
  std::function<platform::Result<>(const platform::AppHandle&)> setup;
  // The application's window-event handler, on the main thread.
  platform::WindowEventHandler on_window_event;
  // Sees every run event, on the main thread, before it is recorded.
  platform::RunEventHandler on_run_event;
  // The identity the app is built with.
  platform::AppConfig identity{"com.nuvra.platform-gtk-test", "Platform Test", "0.0.1", {}};

  // Builds and runs the app; `scenario` runs on a worker thread after setup
  // and the app exits with 0 when it returns (unless it exited already).
  AppRun run_app(const std::function<void(const platform::AppHandle&)>& scenario);
};

// A name no other test or process uses: stem, process id and a counter.
std::string unique_name(const std::string& stem);

// A window description for a page of a test.
platform::WindowConfig page_window(const std::string& label, const std::string& title, const std::string& url);


// Finds a dialog by its title, gives it the focus (there is no window
// manager) and types `key`, until `answered` is set. True when a dialog of
// that title was found.
bool answer_dialog(const std::string& title, const std::string& key, const std::atomic<bool>& answered);

}  // namespace gtk_test
