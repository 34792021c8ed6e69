#pragma once
// The tray icon on whatever tray the desktop has: a StatusNotifierItem where
// a StatusNotifierWatcher is on the session bus, else the toolkit's own
// icon (an XEmbed one), which the backend supplies. It follows the watcher
// coming and going, and tells the application whether any tray shows the
// icon.
#include <functional>
#include <memory>
#include <string>

#include "../common/engine.hpp"
#include "platform/result.hpp"
#include "platform/tray.hpp"
#include "status_notifier_item.hpp"
#include "tray_shown_report.hpp"

namespace platform {
class Backend;
}

namespace platform::freedesktop {

// The toolkit's icon for trays without a watcher. Destroying it removes it.
class FallbackTrayIcon {
 public:
  struct Callbacks {
    std::function<void(const TrayEvent&)> on_event;
    std::function<void(const std::string& item_id)> on_menu;
    // Whether a tray shows the icon; called on every change.
    std::function<void(bool embedded)> on_embedded;
  };
  virtual ~FallbackTrayIcon() = default;
};

// Main thread; called each time the watcher goes (or there is no bus).
using FallbackTrayFactory =
    std::function<Result<std::unique_ptr<FallbackTrayIcon>>(const TrayConfig&, FallbackTrayIcon::Callbacks)>;

class DesktopTray final : public NativeTray {
 public:
  // Main thread, in a loop that runs GLib's default main context. Fails
  // only when there is no session bus and the fallback cannot be made.
  static Result<std::unique_ptr<DesktopTray>> create(TrayConfig config, std::weak_ptr<Backend> app,
                                                     FallbackTrayFactory make_fallback);
  ~DesktopTray() override;
  DesktopTray(const DesktopTray&) = delete;
  DesktopTray& operator=(const DesktopTray&) = delete;

 private:
  DesktopTray(TrayConfig config, std::weak_ptr<Backend> app, FallbackTrayFactory make_fallback);
  Result<> start();
  Result<> use_fallback(bool wanted);
  void tray_event(const TrayEvent& event);
  void menu_event(const std::string& id);
  void report_shown(bool shown);

  TrayConfig config_;
  std::weak_ptr<Backend> app_;
  FallbackTrayFactory make_fallback_;
  std::unique_ptr<StatusNotifierItem> item_;
  std::unique_ptr<FallbackTrayIcon> fallback_;
  TrayShownReport shown_{[this](bool shown) { report_shown(shown); }};
};

}  // namespace platform::freedesktop
