#pragma once
#include "platform/app.hpp"

namespace tray {

inline constexpr char kTrayId[] = "nuvra-tray";

// Builds the tray icon and its menu; they live as long as the application.
// Main thread only.
platform::Result<> create(const platform::AppHandle& app);

}  // namespace tray
