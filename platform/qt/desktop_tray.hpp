#pragma once
// The desktop's tray icon (freedesktop::DesktopTray), with Qt's XEmbed
// tray icon for trays without a StatusNotifierWatcher.
#include <memory>

#include "../freedesktop/desktop_tray.hpp"
#include "platform/result.hpp"
#include "platform/tray.hpp"

namespace platform {
class Backend;
}

namespace platform::qt {

class DesktopTray {
 public:
  // Main thread.
  static Result<std::unique_ptr<freedesktop::DesktopTray>> create(TrayConfig config, std::weak_ptr<Backend> app);
};

}  // namespace platform::qt
