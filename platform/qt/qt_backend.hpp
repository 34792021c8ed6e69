#pragma once
// The engine's primitives on Qt: the event loop, windows and the tray.
#include <memory>
#include <vector>

#include "../common/engine.hpp"

namespace platform::qt {

class WebWindow;

class QtBackend final : public Engine {
 public:
  QtBackend() = default;

  Result<std::filesystem::path> config_dir() override;

  // Main thread: the first window with exactly this title, brought forward.
  bool bring_forward_window_titled(const std::string& title);

 protected:
  bool on_main_thread() const override;
  bool post(std::function<void()> task) override;
  void run_loop_while(const std::function<bool()>& keep_running, Clock::time_point deadline) override;
  void quit_loop() override;
  Result<std::shared_ptr<NativeWindow>> make_window(WindowConfig config, WindowParts parts) override;
  Result<std::unique_ptr<NativeTray>> make_tray(TrayConfig config) override;
  void report_setup_failure(const std::string& text) override;

 private:
  std::vector<std::weak_ptr<WebWindow>> windows_;  // main thread
  bool quit_ = false;
};

}  // namespace platform::qt
