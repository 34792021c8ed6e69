#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/app.hpp"
#include "ptt_core/binding.hpp"
#include "settings/settings.hpp"
#include "state/clock.hpp"
#include "state/settings_writer.hpp"

namespace state {

struct CaptureMode {
  Clock::time_point started;
};

// The one shared record. Each field has its own lock. The push-to-talk state
// machine holds capture while it decides, and takes ignore_until_release,
// binding and ptt_state under it; nothing takes capture while holding any
// other. Page calls about ptt_state are handed to the page under its lock,
// so the page hears them in the order the state changed.
class AppState {
 public:
  AppState(settings::Settings loaded, std::filesystem::path settings_path,
           std::shared_ptr<const Clock> clock = std::make_shared<SteadyClock>());
  // From the file start-up read: its other members are written back and an
  // unusable file is kept aside before the first save over it. `save`
  // replaces the writer's way to the disk (tests of a slow disk).
  AppState(settings::LoadedFile loaded, std::filesystem::path settings_path,
           std::shared_ptr<const Clock> clock = std::make_shared<SteadyClock>(),
           SettingsWriter::Save save = SettingsWriter::default_save);

  // The record registered with the application (registered at start-up);
  // null only before that.
  static std::shared_ptr<AppState> of(const platform::AppHandle& app);

  const std::filesystem::path settings_path;
  // Where capture instants come from.
  const std::shared_ptr<const Clock> clock;

  std::mutex settings_mutex;
  settings::Settings settings;
  // Why the settings file's address is not in use (LoadedFile::address_note).
  const std::optional<std::string> address_note;

  std::mutex binding_mutex;
  ptt_core::Binding binding;
  // The desktop's own description of the shortcut it bound for the binding
  // with this token (a Wayland desktop may choose another trigger); it is
  // that binding's label while the token is bound.
  std::optional<std::pair<std::string, std::string>> desktop_trigger;

  std::mutex capture_mutex;
  std::optional<CaptureMode> capture;

  std::mutex ignore_mutex;
  std::optional<std::string> ignore_until_release;

  std::mutex ptt_mutex;
  ptt_core::PttState ptt_state;

  std::atomic<bool> signin_in_progress{false};
  // Set while the "Sign-in in progress" notice is open: one at a time.
  std::atomic<bool> signin_notice_open{false};

  // A failed save is said in a dialog once per run (and on stderr always).
  std::atomic<bool> save_failure_shown{false};
  // Declared after everything its failure report reads.
  SettingsWriter settings_writer;

  // Told of every binding set_binding installs, after the page heard of it
  // (the desktop's own shortcut follows the binding). Set once at start-up,
  // before any input thread runs; may be empty.
  std::function<void(const ptt_core::Binding&)> on_binding_set;

  // Fixed for the whole run.
  std::string base_url();

  // Binding capture and binding commands.
  bool is_capturing();
  // A push running at that moment ends first: the page gets release().
  void begin_capture(const platform::AppHandle& app);
  void cancel_capture(const platform::AppHandle& app);
  std::string binding_token();
  std::string binding_label();
  // Records the desktop's description of what it bound for `token`.
  void set_desktop_trigger(std::string token, std::string description);
  // Installs and announces a binding and asks settings_writer to save it,
  // without waiting for the disk; ends a capture and a running push-to-talk.
  // A failed save is reported on stderr and once in a dialog; the binding
  // stays.
  void set_binding(const platform::AppHandle& app, ptt_core::Binding binding);
};

}  // namespace state
