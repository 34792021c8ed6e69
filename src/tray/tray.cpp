#include "tray/tray.hpp"

#include <memory>

#include "tray/menu.hpp"
#include "tray/shown.hpp"

namespace tray {

platform::Result<> create(const platform::AppHandle& app) {
  platform::TrayConfig config;
  config.id = kTrayId;
  config.menu = menu_entries();
  config.menu_on_left_click = false;
  config.on_menu_event = on_menu_event;
  config.on_tray_event = on_tray_event;
  app.manage(std::make_shared<Shown>());
  config.on_shown_changed = on_shown_changed;
  // An icon the toolkit cannot use leaves the tray without one.
  config.icon = app.default_window_icon();
  return app.create_tray(std::move(config));
}

}  // namespace tray
