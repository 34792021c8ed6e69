#pragma once
#include "platform/app.hpp"

namespace lib {

// The start-up hook: runs once on the main thread when the event loop is
// ready, before any window exists. Loads the settings, registers the shared
// state and starts the tray, the main window and push-to-talk, in that order.
platform::Result<> start_up(const platform::AppHandle& app);

}  // namespace lib
