#pragma once
// The tray icon on whatever tray the desktop has: a StatusNotifierItem where
// a StatusNotifierWatcher is on the session bus, else an XEmbed icon. It
// follows the watcher coming and going, and tells the application whether
// any tray shows the icon.
#include <memory>

#include "../common/engine.hpp"
#include "../freedesktop/status_notifier_item.hpp"
#include "../freedesktop/tray_shown_report.hpp"
#include "platform/result.hpp"
#include "platform/tray.hpp"
#include "xembed_tray_icon.hpp"

namespace platform {
class Backend;
}

namespace platform::qt {

class DesktopTray final : public NativeTray {
 public:
  // Main thread.
  static Result<std::unique_ptr<DesktopTray>> create(TrayConfig config, std::weak_ptr<Backend> app);
  ~DesktopTray() override;
  DesktopTray(const DesktopTray&) = delete;
  DesktopTray& operator=(const DesktopTray&) = delete;

 private:
  DesktopTray(TrayConfig config, std::weak_ptr<Backend> app);
  Result<> start();
  void use_xembed_icon(bool wanted);
  void report_shown(bool shown);
  void tray_event(const TrayEvent& event);
  void menu_event(const std::string& id);

  TrayConfig config_;
  std::weak_ptr<Backend> app_;
  std::unique_ptr<freedesktop::StatusNotifierItem> item_;
  std::unique_ptr<XEmbedTrayIcon> xembed_icon_;
  freedesktop::TrayShownReport shown_{[this](bool shown) { report_shown(shown); }};
};

}  // namespace platform::qt
