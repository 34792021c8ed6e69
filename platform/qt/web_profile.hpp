#pragma once
// The persistent web profile of an application: one QWebEngineProfile per
// identifier, keeping cookies, local storage and caches in the user's data
// and cache folders across restarts. Downloads are refused.
#include <string>

#include "platform/result.hpp"

class QWebEngineProfile;

namespace platform::qt {

// Main thread only. The profile lives until the application ends.
Result<QWebEngineProfile*> web_profile_for(const std::string& identifier);

}  // namespace platform::qt
