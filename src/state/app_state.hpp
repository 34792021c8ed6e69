#pragma once
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/app.hpp"
#include "ptt_core/binding.hpp"
#include "settings/settings.hpp"

namespace state {

struct CaptureMode {
  std::chrono::steady_clock::time_point started;
};

// The one shared record. Each field has its own lock; the only nesting is
// capture before ignore_until_release.
class AppState {
 public:
  AppState(settings::Settings loaded, std::filesystem::path settings_path);

  // The record registered with the application (registered at start-up).
  static std::shared_ptr<AppState> of(const platform::AppHandle& app);

  const std::filesystem::path settings_path;

  std::mutex settings_mutex;
  settings::Settings settings;

  std::mutex binding_mutex;
  ptt_core::Binding binding;

  std::mutex capture_mutex;
  std::optional<CaptureMode> capture;

  std::mutex ignore_mutex;
  std::optional<std::string> ignore_until_release;

  std::mutex ptt_mutex;
  ptt_core::PttState ptt_state;

  std::atomic<bool> signin_in_progress{false};

  std::string base_url();

  // Binding capture and binding commands.
  bool is_capturing();
  void begin_capture(const platform::AppHandle& app);
  void cancel_capture(const platform::AppHandle& app);
  std::string binding_token();
  std::string binding_label();
  void set_binding(const platform::AppHandle& app, ptt_core::Binding binding);
};

}  // namespace state
