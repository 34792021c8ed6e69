#pragma once
// The application engine on Win32: the message loop, windows, the tray and
// the way out.
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "../common/script_tracker.hpp"
#include "notify_icon_tray.hpp"
#include "platform/backend.hpp"
#include "support/com_apartment.hpp"
#include "support/message_window.hpp"
#include "web_view_port.hpp"
#include "web_window_host.hpp"
#include "window_events.hpp"

namespace platform::win32 {

class Win32Backend final : public Backend,
                           public WindowEvents,
                           public std::enable_shared_from_this<Win32Backend> {
 public:
  // Main thread: the thread that builds the application runs its loop.
  static Result<std::shared_ptr<Win32Backend>> create(WebViewStarter (*starter)(std::filesystem::path profile));
  ~Win32Backend() override;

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
  void session_ending() override;  // session_ending.cpp

 private:
  Win32Backend(ComApartment apartment, std::unique_ptr<MessageWindow> tasks,
               WebViewStarter (*starter)(std::filesystem::path));
  AppHandle handle() { return AppHandle(shared_from_this()); }
  void start_up();
  void begin_exit(int code);
  // Main thread, while exiting: runs messages until the scripts sent on the
  // way out are back or their time is up.
  void drain_scripts();
  void emit_run_event(RunEvent::Kind kind, int code);
  void close_everything();
  Result<std::filesystem::path> profile_dir();

  ComApartment apartment_;
  std::unique_ptr<MessageWindow> tasks_;
  WebViewStarter (*starter_)(std::filesystem::path);

  std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<WebWindowHost>, std::less<>> windows_;
  std::shared_ptr<ScriptTracker> scripts_ = std::make_shared<ScriptTracker>();
  std::vector<std::unique_ptr<NotifyIconTray>> trays_;

  // Main thread.
  RunEventHandler on_run_event_;
  bool running_ = false;
  bool exiting_ = false;
  bool ended_ = false;
  int exit_code_ = 0;
  unsigned long long drain_deadline_ = 0;
};

}  // namespace platform::win32
