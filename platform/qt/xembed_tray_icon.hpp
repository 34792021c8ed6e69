#pragma once
// The tray icon in an XEmbed system tray (a tray without a
// StatusNotifierWatcher): a QSystemTrayIcon with its menu.
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <memory>

#include "../freedesktop/desktop_tray.hpp"
#include "platform/result.hpp"
#include "platform/tray.hpp"

namespace platform::qt {

class XEmbedTrayIcon final : public freedesktop::FallbackTrayIcon {
 public:
  // Main thread.
  static Result<std::unique_ptr<FallbackTrayIcon>> create(const TrayConfig& config, Callbacks callbacks);
  XEmbedTrayIcon(const TrayConfig& config, Callbacks callbacks);
  ~XEmbedTrayIcon() override;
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
