#pragma once
// The application engine on Qt: the event loop, windows, the tray and the
// way out.
#include <QEventLoop>
#include <QTimer>

#include <map>
#include <memory>
#include <mutex>

#include "../common/script_tracker.hpp"
#include "desktop_tray.hpp"
#include "platform/backend.hpp"
#include "web_window.hpp"
#include "window_host.hpp"

namespace platform::qt {

class QtBackend final : public Backend, public WindowHost, public std::enable_shared_from_this<QtBackend> {
 public:
  QtBackend() = default;

  std::shared_ptr<Window> get_window(std::string_view label) override;
  Result<std::shared_ptr<Window>> create_window(WindowConfig config) override;
  Result<> create_tray(TrayConfig config) override;
  void run_on_main_thread(std::function<void()> task) override;
  void exit(int code) override;
  Result<std::filesystem::path> config_dir() override;
  int run(RunEventHandler on_run_event) override;

  void window_event(Window& window, WindowEvent& event) override;
  void page_call(Invoke invoke) override;
  void window_destroyed(const std::string& label) override;

  // Main thread: the first window with exactly this title, brought forward.
  bool bring_forward_window_titled(const std::string& title);

 private:
  AppHandle handle() { return AppHandle(shared_from_this()); }
  void start_up();
  void begin_exit(int code);
  void emit_run_event(RunEvent::Kind kind, int code);
  void close_everything();

  std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<WebWindow>, std::less<>> windows_;
  std::shared_ptr<ScriptTracker> scripts_ = std::make_shared<ScriptTracker>();
  std::vector<std::unique_ptr<DesktopTray>> trays_;

  // Main thread.
  QEventLoop* loop_ = nullptr;
  RunEventHandler on_run_event_;
  bool exiting_ = false;
  bool ended_ = false;
  int exit_code_ = 0;
};

}  // namespace platform::qt
