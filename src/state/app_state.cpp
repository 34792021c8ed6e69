#include "state/app_state.hpp"

namespace state {

AppState::AppState(settings::Settings loaded, std::filesystem::path path, std::shared_ptr<const Clock> clock_source)
    : settings_path(std::move(path)),
      clock(std::move(clock_source)),
      settings(std::move(loaded)),
      // Parsed from the same text, so the two agree from the start.
      binding(settings.binding()) {}

std::shared_ptr<AppState> AppState::of(const platform::AppHandle& app) { return app.try_state<AppState>(); }

std::string AppState::base_url() {
  std::lock_guard lock(settings_mutex);
  return settings.base_url;
}

}  // namespace state
