#pragma once
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../common/engine.hpp"
#include "headless_window.hpp"

namespace platform::headless::detail {

struct TrayRecord {
  TrayConfig config;
  std::size_t menu_opened = 0;
};

// The engine's primitives on a task queue: App::run turns the calling
// thread into the main thread, which runs posted tasks in order. Fields are
// guarded by hub().mutex unless noted.
class HeadlessBackend final : public Engine {
 public:
  Result<std::filesystem::path> config_dir() override;

  AppHandle handle() { return Engine::handle(); }
  bool on_main_thread() const override { return main_thread_.load() == std::this_thread::get_id(); }
  std::optional<std::thread::id> main_thread() const;
  bool loop_ended() const;

  // Queues a task; false when the loop has ended (the task is dropped).
  bool post(std::function<void()> task) override;
  // Runs tasks on the main thread until `done()` (evaluated with the hub
  // lock held) holds, or the loop has ended: what a modal dialog's own loop
  // does. False when the loop ended first.
  bool pump_until(const std::function<bool()>& done);

  // Control surface state.
  bool setup_finished = false;
  bool setup_succeeded = false;
  std::optional<int> returned_code;
  std::vector<RunEvent> run_events;
  // Every window made, closed ones included.
  std::map<std::string, std::shared_ptr<HeadlessWindow>, std::less<>> windows;
  std::vector<std::shared_ptr<TrayRecord>> trays;

 protected:
  void claim_main_thread() override;
  void run_loop_while(const std::function<bool()>& keep_running, Clock::time_point deadline) override;
  void quit_loop() override;
  Result<std::shared_ptr<NativeWindow>> make_window(WindowConfig config, WindowParts parts) override;
  Result<std::unique_ptr<NativeTray>> make_tray(TrayConfig config) override;
  void report_setup_failure(const std::string& text) override;
  void setup_done(bool succeeded) override;
  void run_event_delivered(const RunEvent& event) override;
  void run_returned(int code) override;

 private:
  // Takes the front task and runs it with `lock` (on the hub mutex)
  // released; held again on return.
  void run_front_task(std::unique_lock<std::mutex>& lock);

  std::atomic<std::thread::id> main_thread_{};
  std::deque<std::function<void()>> queue_;
  bool loop_ended_ = false;  // posts are dropped from now on
  bool quit_ = false;
};

// The most recently built backend, or null.
std::shared_ptr<HeadlessBackend> current_backend();
// The same, with hub().mutex already held.
std::shared_ptr<HeadlessBackend> current_backend_locked();
void forget_current_backend();
void set_toolkit_available_flag(bool available, bool display_named);
// Scripted creation failures, for every app until cleared.
void set_window_creation_failure(std::optional<std::string> message);
void set_tray_creation_failure(std::optional<std::string> message);

}  // namespace platform::headless::detail
