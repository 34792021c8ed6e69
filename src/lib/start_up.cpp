#include "lib/start_up.hpp"

#include <filesystem>
#include <memory>
#include <system_error>

#include "lib/main_window.hpp"
#include "ptt/ptt.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"
#include "tray/tray.hpp"
#include "update/check.hpp"

namespace lib {
namespace {

platform::Result<> create_config_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    return platform::failure("could not create the configuration folder '" + dir.string() +
                             "': " + ec.message());
  }
  // create_directories accepts a path whose last part is an existing file.
  if (!std::filesystem::is_directory(dir, ec)) {
    return platform::failure("could not create the configuration folder '" + dir.string() +
                             "': not a folder");
  }
  return {};
}

}  // namespace

platform::Result<> start_up(const platform::AppHandle& app, const update::RestartHandover& handover) {
  auto config_dir = app.config_dir();
  if (!config_dir) return std::unexpected(config_dir.error());
  if (auto created = create_config_dir(*config_dir); !created) return created;

  auto settings_path = *config_dir / "settings.json";
  auto loaded = settings::load_file(settings_path);
  // The registry keeps the first record; start-up registers only this one.
  app.manage(std::make_shared<state::AppState>(std::move(loaded), settings_path));

  if (auto tray = tray::create(app); !tray) return tray;
  if (auto window = create_main_window(app); !window) return window;
  update::confirm_started(handover);
  update::report_failed_update(handover);
  ptt::start(app);
  update::spawn_startup_check(app);
  return {};
}

}  // namespace lib
