#pragma once
#include <string>
#include <vector>

#include "platform/app.hpp"
#include "platform/tray.hpp"

namespace tray {

inline constexpr char kShowItem[] = "show";
inline constexpr char kSigninItem[] = "signin";
inline constexpr char kCheckUpdatesItem[] = "check_updates";
inline constexpr char kQuitItem[] = "quit";

// The tray menu, top to bottom.
std::vector<platform::MenuEntry> menu_entries();

// What a chosen menu item does; unknown ids do nothing.
void on_menu_event(const platform::AppHandle& app, const std::string& item_id);

// A left click released over the icon brings the window forward.
void on_tray_event(const platform::AppHandle& app, const platform::TrayEvent& event);

}  // namespace tray
