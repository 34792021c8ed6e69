#pragma once
#include "platform/app.hpp"
#include "update/restart_handover.hpp"

namespace lib {

// The start-up hook: runs once on the main thread when the event loop is
// ready, before any window exists. Loads the settings, registers the shared
// state and starts the tray, the main window and push-to-talk, in that order.
// `handover` is what an update script passed: once the main window exists
// the script hears that this version started, or the user hears that an
// update failed.
platform::Result<> start_up(const platform::AppHandle& app, const update::RestartHandover& handover = {});

}  // namespace lib
