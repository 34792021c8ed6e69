#pragma once
#include "platform/app.hpp"
#include "platform/invoke.hpp"

namespace lib {

// The page-command dispatcher: answers "get_ptt_binding", "set_ptt_binding"
// and "start_ptt_capture" (names compared exactly) and returns true; any
// other command is not handled (false) and the platform refuses it.
bool dispatch_command(const platform::AppHandle& app, platform::Invoke& invoke);

}  // namespace lib
