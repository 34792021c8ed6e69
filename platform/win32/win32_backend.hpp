#pragma once
// The engine's primitives on Win32: the thread's message loop, WebView2
// windows and the notification-area icon.
#include <filesystem>
#include <memory>

#include "../common/engine.hpp"
#include "support/com_apartment.hpp"
#include "support/message_window.hpp"
#include "web_view_port.hpp"

namespace platform::win32 {

class Win32Backend final : public Engine {
 public:
  // Main thread: the thread that builds the application runs its loop.
  static Result<std::shared_ptr<Win32Backend>> create(WebViewStarter (*starter)(std::filesystem::path profile));
  ~Win32Backend() override;

  Result<std::filesystem::path> config_dir() override;

 protected:
  bool on_main_thread() const override;
  bool post(std::function<void()> task) override;
  void run_loop_while(const std::function<bool()>& keep_running, Clock::time_point deadline) override;
  void quit_loop() override;
  Result<std::shared_ptr<NativeWindow>> make_window(WindowConfig config, WindowParts parts) override;
  Result<std::unique_ptr<NativeTray>> make_tray(TrayConfig config) override;
  void report_setup_failure(const std::string& text) override;

 private:
  Win32Backend(ComApartment apartment, std::unique_ptr<MessageWindow> tasks,
               WebViewStarter (*starter)(std::filesystem::path));
  Result<std::filesystem::path> profile_dir();

  ComApartment apartment_;
  std::unique_ptr<MessageWindow> tasks_;
  WebViewStarter (*starter_)(std::filesystem::path);
  bool quit_ = false;  // main thread
};

// The web view make_backend() gives windows: WebView2, unless a test under
// Wine (which has no WebView2 runtime) put a stand-in in its place before
// building the application.
void use_web_view_starter(WebViewStarter (*starter)(std::filesystem::path profile));

}  // namespace platform::win32
