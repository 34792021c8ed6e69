#include "desktop_tray.hpp"

#include "platform/backend.hpp"

namespace platform::gtk {

DesktopTray::DesktopTray(TrayConfig config, std::weak_ptr<Backend> app)
    : config_(std::move(config)), app_(std::move(app)) {}

Result<std::unique_ptr<DesktopTray>> DesktopTray::create(TrayConfig config, std::weak_ptr<Backend> app) {
  std::unique_ptr<DesktopTray> tray(new DesktopTray(std::move(config), std::move(app)));
  if (auto started = tray->start(); !started) return std::unexpected(started.error());
  return tray;
}

DesktopTray::~DesktopTray() {
  // The item's and the icon's callbacks point here.
  item_.reset();
  status_icon_.reset();
}

Result<> DesktopTray::start() {
  freedesktop::StatusNotifierItem::Callbacks callbacks;
  callbacks.on_event = [this](const TrayEvent& event) {
    if (!config_.on_tray_event) return;
    if (auto app = app_.lock()) config_.on_tray_event(AppHandle(app), event);
  };
  callbacks.on_menu = [this](const std::string& id) {
    if (!config_.on_menu_event) return;
    if (auto app = app_.lock()) config_.on_menu_event(AppHandle(app), id);
  };
  callbacks.on_watcher = [this](bool present) { (void)use_status_icon(!present); };
  callbacks.on_shown = [this](bool shown) { shown_.set_item_shown(shown); };
  auto item = freedesktop::StatusNotifierItem::create(config_, std::move(callbacks));
  if (item) {
    item_ = std::move(*item);
    return {};
  }
  // No session bus: XEmbed is all there can be.
  return use_status_icon(true);
}

Result<> DesktopTray::use_status_icon(bool wanted) {
  if (!wanted) {
    status_icon_.reset();
    shown_.set_embedded(false);
    return {};
  }
  if (status_icon_) return {};
  auto icon = StatusIconTray::create(config_, app_, [this](bool embedded) {
    shown_.set_embedded(embedded);
  });
  if (!icon) return std::unexpected(icon.error());
  status_icon_ = std::move(*icon);
  return {};
}

void DesktopTray::report_shown(bool shown) {
  if (!config_.on_shown_changed) return;
  if (auto app = app_.lock()) config_.on_shown_changed(AppHandle(app), shown);
}

}  // namespace platform::gtk
