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

#include "headless_window.hpp"
#include "platform/backend.hpp"

namespace platform::headless::detail {

struct TrayRecord {
  TrayConfig config;
  std::size_t menu_opened = 0;
};

// The engine: App::run turns the calling thread into the main thread, which
// runs the setup hook and then posted tasks in order until an exit request.
// Fields are guarded by hub().mutex unless noted.
class HeadlessBackend final : public Backend, public std::enable_shared_from_this<HeadlessBackend> {
 public:
  std::shared_ptr<Window> get_window(std::string_view label) override;
  Result<std::shared_ptr<Window>> create_window(WindowConfig config) override;
  Result<> create_tray(TrayConfig config) override;
  void run_on_main_thread(std::function<void()> task) override;
  void exit(int code) override;
  Result<std::filesystem::path> config_dir() override;
  int run(RunEventHandler on_run_event) override;

  AppHandle handle() { return AppHandle(shared_from_this()); }
  bool on_main_thread() const { return main_thread_.load() == std::this_thread::get_id(); }
  std::optional<std::thread::id> main_thread() const;
  bool loop_ended() const;

  // Queues a task; false when the loop has ended (the task is dropped).
  bool post(std::function<void()> task);
  // Runs tasks on the main thread until `done()` (evaluated with the hub
  // lock held) holds, or the loop has ended: what a modal dialog's own loop
  // does. False when the loop ended first.
  bool pump_until(const std::function<bool()>& done);

  // Control surface state.
  bool setup_finished = false;
  bool setup_succeeded = false;
  std::optional<int> returned_code;
  std::vector<RunEvent> run_events;
  std::map<std::string, std::shared_ptr<HeadlessWindow>, std::less<>> windows;
  std::vector<std::shared_ptr<TrayRecord>> trays;

 private:
  struct Task {
    std::function<void()> work;
    std::optional<int> exit_code;  // set: the exit request marker
  };
  void execute(Task& task);
  // Takes the front task and executes it with `lock` (on the hub mutex)
  // released; held again on return.
  void run_front_task(std::unique_lock<std::mutex>& lock);
  void deliver(RunEvent event);
  void finish_exit(int code);
  int end_run(int code);

  std::atomic<std::thread::id> main_thread_{};
  RunEventHandler on_run_event_;
  std::deque<Task> queue_;
  bool started_ = false;
  bool loop_ended_ = false;      // posts are dropped from now on
  bool exit_handled_ = false;
  std::optional<int> exit_code_;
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
