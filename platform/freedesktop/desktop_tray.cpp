/*
 * Puts one tray icon on the desktop from two sources and merges their events. start() builds the
 * status notifier item, whose watcher reports then drive use_fallback(): watcher gone means the
 * toolkit icon is made, watcher back means it is dropped. Clicks and menu choices from either
 * source end in the same two handlers, and both visibility states feed shown_, which calls
 * report_shown().
 */
#include "desktop_tray.hpp"

#include "platform/backend.hpp"

namespace platform::freedesktop {

DesktopTray::DesktopTray(TrayConfig config, std::weak_ptr<Backend> app, FallbackTrayFactory make_fallback)
    : config_(std::move(config)), app_(std::move(app)), make_fallback_(std::move(make_fallback)) {}

Result<std::unique_ptr<DesktopTray>> DesktopTray::create(TrayConfig config, std::weak_ptr<Backend> app,
                                                         FallbackTrayFactory make_fallback) {
  // The callbacks made in start() capture this, so the object must already be at its final heap
  // address when start() runs.
  std::unique_ptr<DesktopTray> tray(new DesktopTray(std::move(config), std::move(app), std::move(make_fallback)));
  if (auto started = tray->start(); !started) return std::unexpected(started.error());
  return tray;
}

DesktopTray::~DesktopTray() {
  // The item's and the icon's callbacks point here.
  item_.reset();
  // shown_ is declared last and would be destroyed first; resetting both sources in the body stops
  // their callbacks while it still exists.
  fallback_.reset();
}

Result<> DesktopTray::start() {
  StatusNotifierItem::Callbacks callbacks;
  callbacks.on_event = [this](const TrayEvent& event) { tray_event(event); };
  callbacks.on_menu = [this](const std::string& id) { menu_event(id); };
  // A watcher that goes later (a panel restarting) leaves the fallback
  // icon; one that cannot be made then leaves none, and the report says so.
  callbacks.on_watcher = [this](bool present) { (void)use_fallback(!present); };
  callbacks.on_shown = [this](bool shown) { shown_.set_item_shown(shown); };
  auto item = StatusNotifierItem::create(config_, std::move(callbacks));
  if (item) {
    // No fallback is made yet: the item's first watcher report decides that.
    item_ = std::move(*item);
    return {};
  }
  // No session bus: the fallback is all there can be.
  return use_fallback(true);
}

Result<> DesktopTray::use_fallback(bool wanted) {
  if (!wanted) {
    fallback_.reset();
    shown_.set_embedded(false);
    return {};
  }
  // A repeated report that the watcher is absent keeps the icon already there.
  if (fallback_) return {};
  FallbackTrayIcon::Callbacks callbacks;
  callbacks.on_event = [this](const TrayEvent& event) { tray_event(event); };
  callbacks.on_menu = [this](const std::string& id) { menu_event(id); };
  callbacks.on_embedded = [this](bool embedded) { shown_.set_embedded(embedded); };
  auto icon = make_fallback_(config_, std::move(callbacks));
  if (!icon) return std::unexpected(icon.error());
  fallback_ = std::move(*icon);
  return {};
}

void DesktopTray::tray_event(const TrayEvent& event) {
  if (!config_.on_tray_event) return;
  // The lock keeps the backend alive during the handler; once the backend is gone, events are
  // dropped.
  if (auto app = app_.lock()) config_.on_tray_event(AppHandle(app), event);
}

void DesktopTray::menu_event(const std::string& id) {
  if (!config_.on_menu_event) return;
  if (auto app = app_.lock()) config_.on_menu_event(AppHandle(app), id);
}

void DesktopTray::report_shown(bool shown) {
  if (!config_.on_shown_changed) return;
  if (auto app = app_.lock()) config_.on_shown_changed(AppHandle(app), shown);
}

}  // namespace platform::freedesktop
