#include "tray/menu.hpp"

#include "main_window/bring_forward.hpp"
#include "oauth/begin.hpp"
#include "ptt/ptt.hpp"
#include "update/check.hpp"

namespace tray {

std::vector<platform::MenuEntry> menu_entries() {
  return {
      platform::MenuEntry::item(kShowItem, "Show Nuvra Parlora"),
      platform::MenuEntry::item(kSigninItem, "Sign in\u2026"),
      platform::MenuEntry::item(kCheckUpdatesItem, "Check for updates\u2026"),
      platform::MenuEntry::separator(),
      platform::MenuEntry::item(kQuitItem, "Quit"),
  };
}

void on_menu_event(const platform::AppHandle& app, const std::string& item_id) {
  if (item_id == kShowItem) {
    main_window::bring_forward(app);
  } else if (item_id == kSigninItem) {
    oauth::begin(app);
  } else if (item_id == kCheckUpdatesItem) {
    update::spawn_manual_check(app);
  } else if (item_id == kQuitItem) {
    ptt::release_microphone(app);
    app.exit(0);
  }
}

void on_tray_event(const platform::AppHandle& app, const platform::TrayEvent& event) {
  if (event.kind == platform::TrayEvent::Kind::Click && event.button == platform::TrayEvent::Button::Left &&
      event.state == platform::TrayEvent::ButtonState::Up) {
    main_window::bring_forward(app);
  }
}

}  // namespace tray
