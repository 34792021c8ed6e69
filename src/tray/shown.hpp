#pragma once
#include <atomic>

#include "platform/app.hpp"

namespace tray {

// Whether a tray on the desktop shows the icon, as the platform last said.
// Registered with the application by tray::create.
struct Shown {
  // Taken as shown until the platform says otherwise.
  std::atomic<bool> shown{true};
  std::atomic<bool> absence_reported{false};
};

// The platform's answer: recorded, and the first "not shown" is said once
// on stderr, because a close request then quits (see lib's window events).
void on_shown_changed(const platform::AppHandle& app, bool shown);

// False only once the platform has said that no tray shows the icon.
bool icon_shown(const platform::AppHandle& app);

}  // namespace tray
