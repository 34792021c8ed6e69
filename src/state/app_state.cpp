#include "state/app_state.hpp"

#include "state/save_failure_report.hpp"

namespace state {

AppState::AppState(settings::Settings loaded, std::filesystem::path path, std::shared_ptr<const Clock> clock_source)
    : AppState(settings::LoadedFile{std::move(loaded), {}, false, std::nullopt}, std::move(path),
               std::move(clock_source)) {}

AppState::AppState(settings::LoadedFile loaded, std::filesystem::path path, std::shared_ptr<const Clock> clock_source,
                   SettingsWriter::Save save)
    : settings_path(std::move(path)),
      clock(std::move(clock_source)),
      settings(std::move(loaded.settings)),
      address_note(std::move(loaded.address_note)),
      // Parsed from the same text, so the two agree from the start.
      binding(settings.binding()),
      settings_writer(settings_path, std::move(loaded.other_members), loaded.unusable,
                      [this](const std::string& reason) { report_save_failure(reason, save_failure_shown); },
                      std::move(save)) {}

std::shared_ptr<AppState> AppState::of(const platform::AppHandle& app) { return app.try_state<AppState>(); }

std::string AppState::base_url() {
  std::lock_guard lock(settings_mutex);
  return settings.base_url;
}

}  // namespace state
