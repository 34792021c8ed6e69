#pragma once
#include "platform/app.hpp"

namespace lib {

// Closing a window only hides it; the program keeps running in the tray.
// Where no tray shows the icon, hiding would leave no way back and none out:
// a close request then quits as the tray's Quit does. A close before the
// platform has said whether a tray shows it (the first seconds) leaves the
// window open until it has, and is then carried out by that rule.
void on_window_event(const platform::AppHandle& app, platform::Window& window, platform::WindowEvent& event);

// On the way out the page is told to release push-to-talk, so the user's
// microphone does not stay open.
void on_run_event(const platform::AppHandle& app, platform::RunEvent& event);

}  // namespace lib
