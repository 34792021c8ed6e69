#pragma once
// The application's run sequence, once for every backend: run and exit, the
// run events and their order, the window table and its rules, the window
// events, page calls and the way out. A backend derives from Engine and
// supplies the primitives below; app.hpp says what the sequence guarantees.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backend.hpp"
#include "script_tracker.hpp"
#include "window_host.hpp"

namespace platform {

// A window as a backend makes it: the product's Window, and the way to close
// it for good.
class NativeWindow : public Window {
 public:
  // Main thread. No window event follows.
  virtual void destroy() = 0;
};

// A tray icon as a backend makes it; destroying it removes the icon.
class NativeTray {
 public:
  virtual ~NativeTray() = default;
};

class Engine : public Backend, public WindowHost, public std::enable_shared_from_this<Engine> {
 public:
  using Clock = std::chrono::steady_clock;

  std::shared_ptr<Window> get_window(std::string_view label) final;
  Result<std::shared_ptr<Window>> create_window(WindowConfig config) final;
  Result<> create_tray(TrayConfig config) final;
  void run_on_main_thread(std::function<void()> task) final;
  void exit(int code) final;
  int run(RunEventHandler on_run_event) final;

  // WindowHost, main thread.
  void window_event(Window& window, WindowEvent& event) final;
  void page_call(Invoke invoke) final;
  void window_destroyed(const std::string& label) final;

  // What a window needs from the engine.
  struct WindowParts {
    std::weak_ptr<WindowHost> host;
    std::shared_ptr<ScriptTracker> scripts;
    std::optional<Image> fallback_icon;
  };

 protected:
  Engine() = default;
  // Main thread, once the loop has ended: closes what is left.
  void close_everything();
  AppHandle handle() { return AppHandle(shared_from_this()); }
  bool ended() const { return phase_.load() == Phase::Ended; }

  // ---- The primitives each backend supplies.

  // Called first by run(): a backend whose main thread is the one that runs
  // the loop (rather than the one that built the application) takes it here.
  virtual void claim_main_thread() {}
  virtual bool on_main_thread() const = 0;
  // Queues a task for the main thread, behind those queued before; from any
  // thread, never blocks. False when it cannot be queued (the task is then
  // destroyed).
  virtual bool post(std::function<void()> task) = 0;
  // Main thread: runs the loop, one task or event at a time, while
  // keep_running() holds (asked after each), until quit_loop() or the
  // deadline.
  virtual void run_loop_while(const std::function<bool()>& keep_running, Clock::time_point deadline) = 0;
  // Main thread: ends the innermost run_loop_while.
  virtual void quit_loop() = 0;
  // Main thread; the engine has checked the label and the URL.
  virtual Result<std::shared_ptr<NativeWindow>> make_window(WindowConfig config, WindowParts parts) = 0;
  virtual Result<std::unique_ptr<NativeTray>> make_tray(TrayConfig config) = 0;
  // `text` is the whole report ("Failed to setup app: ...").
  virtual void report_setup_failure(const std::string& text) = 0;

  // What the headless backend records for its tests; nothing elsewhere.
  virtual void setup_done(bool /*succeeded*/) {}
  virtual void run_event_delivered(const RunEvent& /*event*/) {}
  virtual void run_returned(int /*code*/) {}

 private:
  enum class Phase { Built, Running, Ended };
  void begin_exit(int code);
  void deliver(RunEvent::Kind kind, int code);
  int finish(int code, bool deliver_exit);

  std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<NativeWindow>, std::less<>> windows_;
  std::vector<std::shared_ptr<NativeWindow>> leaving_;  // main thread
  std::vector<std::unique_ptr<NativeTray>> trays_;      // main thread
  std::shared_ptr<ScriptTracker> scripts_ = std::make_shared<ScriptTracker>();

  std::atomic<Phase> phase_{Phase::Built};
  // Main thread.
  RunEventHandler on_run_event_;
  bool exiting_ = false;
  int exit_code_ = 0;
  Clock::time_point drain_deadline_{};
};

// "Is it an absolute address": a scheme, a colon, and no space or control
// character. Each web view reads the rest its own web way.
bool is_absolute_url(std::string_view url);

}  // namespace platform
