#pragma once
// The tray icon in an XEmbed system tray (a tray without a
// StatusNotifierWatcher): a QSystemTrayIcon with its menu.
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>

#include "platform/tray.hpp"

namespace platform::qt {

class XEmbedTrayIcon {
 public:
  struct Callbacks {
    std::function<void(const TrayEvent&)> on_event;
    std::function<void(const std::string& item_id)> on_menu;
    // Whether a tray shows the icon; called on every change.
    std::function<void(bool embedded)> on_embedded;
  };

  // Main thread.
  XEmbedTrayIcon(const TrayConfig& config, Callbacks callbacks);
  ~XEmbedTrayIcon();
  XEmbedTrayIcon(const XEmbedTrayIcon&) = delete;
  XEmbedTrayIcon& operator=(const XEmbedTrayIcon&) = delete;

 private:
  void activated(QSystemTrayIcon::ActivationReason reason);
  void check_embedded();

  Callbacks callbacks_;
  bool menu_on_left_click_;
  QMenu menu_;
  QSystemTrayIcon icon_;
  QTimer embed_poll_;
  bool embedded_ = false;
};

}  // namespace platform::qt
