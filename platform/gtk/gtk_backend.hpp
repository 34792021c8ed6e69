#pragma once
// The application engine on GTK: the main loop, windows, the tray and the
// way out.
#include <glib.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/backend.hpp"
#include "../common/script_tracker.hpp"
#include "desktop_tray.hpp"
#include "web_window.hpp"
#include "window_host.hpp"

namespace platform::gtk {

class GtkBackend final : public Backend, public WindowHost, public std::enable_shared_from_this<GtkBackend> {
 public:
  GtkBackend() = default;
  ~GtkBackend() override;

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

 private:
  AppHandle handle() { return AppHandle(shared_from_this()); }
  void start_up();
  void begin_exit(int code);
  void emit_run_event(RunEvent::Kind kind, int code);
  bool drain_finished();
  static gboolean on_drain_tick(gpointer self);
  void close_everything();

  std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<WebWindow>, std::less<>> windows_;
  std::shared_ptr<ScriptTracker> scripts_ = std::make_shared<ScriptTracker>();
  std::vector<std::unique_ptr<DesktopTray>> trays_;

  // Main thread.
  GMainLoop* loop_ = nullptr;
  RunEventHandler on_run_event_;
  bool exiting_ = false;
  bool ended_ = false;
  int exit_code_ = 0;
  gint64 drain_deadline_ = 0;
};

}  // namespace platform::gtk
