#include "desktop_tray.hpp"

#include "xembed_tray_icon.hpp"

namespace platform::qt {
namespace {

class XEmbedFallback final : public freedesktop::FallbackTrayIcon {
 public:
  XEmbedFallback(const TrayConfig& config, Callbacks callbacks)
      : icon_(config, XEmbedTrayIcon::Callbacks{std::move(callbacks.on_event), std::move(callbacks.on_menu),
                                                std::move(callbacks.on_embedded)}) {}

 private:
  XEmbedTrayIcon icon_;
};

}  // namespace

Result<std::unique_ptr<freedesktop::DesktopTray>> DesktopTray::create(TrayConfig config, std::weak_ptr<Backend> app) {
  return freedesktop::DesktopTray::create(
      std::move(config), std::move(app),
      [](const TrayConfig& config, freedesktop::FallbackTrayIcon::Callbacks callbacks)
          -> Result<std::unique_ptr<freedesktop::FallbackTrayIcon>> {
        return std::make_unique<XEmbedFallback>(config, std::move(callbacks));
      });
}

}  // namespace platform::qt
