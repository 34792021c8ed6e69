#pragma once
// The engine each backend implements. Product code uses AppHandle, never this.
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

#include "platform/app.hpp"

namespace platform {

class Backend {
 public:
  virtual ~Backend() = default;

  // Set by the builder before run.
  InvokeHandler invoke_handler;
  SetupHook setup_hook;
  WindowEventHandler window_event_handler;
  AppConfig config;

  virtual std::shared_ptr<Window> get_window(std::string_view label) = 0;
  virtual Result<std::shared_ptr<Window>> create_window(WindowConfig config) = 0;
  virtual Result<> create_tray(TrayConfig config) = 0;
  virtual void run_on_main_thread(std::function<void()> task) = 0;
  virtual void exit(int code) = 0;
  virtual Result<std::filesystem::path> config_dir() = 0;
  virtual int run(RunEventHandler on_run_event) = 0;

  // Shared by every backend.
  bool manage(std::type_index type, std::shared_ptr<void> value);
  std::shared_ptr<void> state(std::type_index type);

  // Used by backends: sends one page call to the product's dispatcher and
  // rejects it with "command <name> not found" when nobody handles it.
  void dispatch_invoke(const AppHandle& app, Invoke invoke);

 private:
  std::mutex registry_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> registry_;
};

// Each backend defines this; Builder::build, compiled into each backend,
// calls it.
std::expected<std::shared_ptr<Backend>, BuildError> make_backend();

}  // namespace platform
