/*
 * Returns a copy of the app's registered record, or a default-built one.
 */
#include "update/check_settings.hpp"

namespace update {

CheckSettings check_settings(const platform::AppHandle& app) {
  if (auto registered = app.try_state<CheckSettings>()) return *registered;
  return CheckSettings{};
}

}  // namespace update
