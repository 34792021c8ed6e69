#pragma once
// The engine's primitives on GTK: GLib's default main context, WebKitGTK
// windows and the desktop's tray.
#include <filesystem>
#include <memory>

#include "../common/engine.hpp"

namespace platform::gtk {

class GtkBackend final : public Engine {
 public:
  GtkBackend() = default;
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
  bool quit_ = false;  // main thread
};

}  // namespace platform::gtk
