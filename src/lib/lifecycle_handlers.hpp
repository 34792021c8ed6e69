#pragma once
#include "platform/app.hpp"

namespace lib {

// Closing a window only hides it; the program keeps running in the tray.
void on_window_event(platform::Window& window, platform::WindowEvent& event);

// On the way out the page is told to release push-to-talk, so the user's
// microphone does not stay open.
void on_run_event(const platform::AppHandle& app, platform::RunEvent& event);

}  // namespace lib
