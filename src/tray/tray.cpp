#include "tray/tray.hpp"

#include "tray/menu.hpp"

namespace tray {

platform::Result<> create(const platform::AppHandle& app) {
  platform::TrayConfig config;
  config.id = TRAY_ID;
  config.menu = menu_entries();
  config.menu_on_left_click = false;
  config.on_menu_event = on_menu_event;
  config.on_tray_event = on_tray_event;
  // An icon the toolkit cannot use leaves the tray without one.
  config.icon = app.default_window_icon();
  return app.create_tray(std::move(config));
}

}  // namespace tray
