#include "desktop_tray.hpp"

#include "platform/backend.hpp"

namespace platform::qt {
namespace {

// How long a tray gets to show the icon after start-up: a panel that starts
// with the session, or XEmbed's embedding on a busy machine, takes a moment.
constexpr int kGraceMillis = 5000;

}  // namespace

DesktopTray::DesktopTray(TrayConfig config, std::weak_ptr<Backend> app)
    : config_(std::move(config)), app_(std::move(app)) {}

Result<std::unique_ptr<DesktopTray>> DesktopTray::create(TrayConfig config, std::weak_ptr<Backend> app) {
  std::unique_ptr<DesktopTray> tray(new DesktopTray(std::move(config), std::move(app)));
  if (auto started = tray->start(); !started) return std::unexpected(started.error());
  return tray;
}

DesktopTray::~DesktopTray() {
  grace_.stop();
  // The item's and the icon's callbacks point here.
  item_.reset();
  xembed_icon_.reset();
}

Result<> DesktopTray::start() {
  grace_.setSingleShot(true);
  QObject::connect(&grace_, &QTimer::timeout, [this] {
    decided_ = true;
    update_shown();
  });
  grace_.start(kGraceMillis);
  freedesktop::StatusNotifierItem::Callbacks callbacks;
  callbacks.on_event = [this](const TrayEvent& event) { tray_event(event); };
  callbacks.on_menu = [this](const std::string& id) { menu_event(id); };
  callbacks.on_watcher = [this](bool present) { use_xembed_icon(!present); };
  callbacks.on_shown = [this](bool shown) {
    item_shown_ = shown;
    update_shown();
  };
  auto item = freedesktop::StatusNotifierItem::create(config_, std::move(callbacks));
  if (item) {
    item_ = std::move(*item);
    return {};
  }
  // No session bus: XEmbed is all there can be.
  use_xembed_icon(true);
  return {};
}

void DesktopTray::use_xembed_icon(bool wanted) {
  if (!wanted) {
    xembed_icon_.reset();
    xembed_embedded_ = false;
    update_shown();
    return;
  }
  if (xembed_icon_) return;
  XEmbedTrayIcon::Callbacks callbacks;
  callbacks.on_event = [this](const TrayEvent& event) { tray_event(event); };
  callbacks.on_menu = [this](const std::string& id) { menu_event(id); };
  callbacks.on_embedded = [this](bool embedded) {
    xembed_embedded_ = embedded;
    update_shown();
  };
  xembed_icon_ = std::make_unique<XEmbedTrayIcon>(config_, std::move(callbacks));
}

void DesktopTray::tray_event(const TrayEvent& event) {
  if (!config_.on_tray_event) return;
  if (auto app = app_.lock()) config_.on_tray_event(AppHandle(app), event);
}

void DesktopTray::menu_event(const std::string& id) {
  if (!config_.on_menu_event) return;
  if (auto app = app_.lock()) config_.on_menu_event(AppHandle(app), id);
}

void DesktopTray::update_shown() {
  const bool shown = item_shown_ || xembed_embedded_;
  if (shown && !decided_) {
    decided_ = true;
    grace_.stop();
  }
  if (decided_) report_shown(shown);
}

void DesktopTray::report_shown(bool shown) {
  if (reported_ && shown == last_shown_) return;
  reported_ = true;
  last_shown_ = shown;
  if (!config_.on_shown_changed) return;
  if (auto app = app_.lock()) config_.on_shown_changed(AppHandle(app), shown);
}

}  // namespace platform::qt
