#include "desktop_tray.hpp"

#include "platform/backend.hpp"

namespace platform::gtk {
namespace {

// How long a tray gets to show the icon after start-up: a panel that starts
// with the session, or XEmbed's embedding on a busy machine, takes a moment.
constexpr guint kGraceSeconds = 5;

}  // namespace

DesktopTray::DesktopTray(TrayConfig config, std::weak_ptr<Backend> app)
    : config_(std::move(config)), app_(std::move(app)) {}

Result<std::unique_ptr<DesktopTray>> DesktopTray::create(TrayConfig config, std::weak_ptr<Backend> app) {
  std::unique_ptr<DesktopTray> tray(new DesktopTray(std::move(config), std::move(app)));
  if (auto started = tray->start(); !started) return std::unexpected(started.error());
  return tray;
}

DesktopTray::~DesktopTray() {
  if (grace_source_) g_source_remove(grace_source_);
  // The item's and the icon's callbacks point here.
  item_.reset();
  status_icon_.reset();
}

Result<> DesktopTray::start() {
  grace_source_ = g_timeout_add_seconds(kGraceSeconds, on_grace_over, this);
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
  return use_status_icon(true);
}

Result<> DesktopTray::use_status_icon(bool wanted) {
  if (!wanted) {
    status_icon_.reset();
    status_icon_embedded_ = false;
    update_shown();
    return {};
  }
  if (status_icon_) return {};
  auto icon = StatusIconTray::create(config_, app_, [this](bool embedded) {
    status_icon_embedded_ = embedded;
    update_shown();
  });
  if (!icon) return std::unexpected(icon.error());
  status_icon_ = std::move(*icon);
  return {};
}

void DesktopTray::update_shown() {
  const bool shown = item_shown_ || status_icon_embedded_;
  if (shown && !decided_) {
    decided_ = true;
    if (grace_source_) g_source_remove(grace_source_);
    grace_source_ = 0;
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

gboolean DesktopTray::on_grace_over(gpointer data) {
  auto* self = static_cast<DesktopTray*>(data);
  self->grace_source_ = 0;
  self->decided_ = true;
  self->update_shown();
  return G_SOURCE_REMOVE;
}

}  // namespace platform::gtk
