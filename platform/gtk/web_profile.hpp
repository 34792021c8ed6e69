#pragma once
// The persistent web view profile of an application: one WebKit context per
// identifier, keeping cookies, local storage and caches across restarts.
#include <webkit2/webkit2.h>

#include <string>

#include "platform/result.hpp"

namespace platform::gtk {

// Main thread only. The context lives until the process ends.
Result<WebKitWebContext*> web_context_for(const std::string& identifier);

}  // namespace platform::gtk
