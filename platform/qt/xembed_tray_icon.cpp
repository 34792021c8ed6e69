#include "xembed_tray_icon.hpp"

#include <QCursor>
#include <QPixmap>

namespace platform::qt {
namespace {

// Qt says nothing when a tray takes the icon in or lets it go; whether one
// is there is asked this often.
constexpr int kEmbedPollMillis = 500;

void report(const std::function<void(const TrayEvent&)>& on_event, TrayEvent::Kind kind, TrayEvent::Button button) {
  if (!on_event) return;
  TrayEvent event;
  event.kind = kind;
  event.button = button;
  event.state = TrayEvent::ButtonState::Up;
  on_event(event);
}

}  // namespace

Result<std::unique_ptr<freedesktop::FallbackTrayIcon>> XEmbedTrayIcon::create(const TrayConfig& config,
                                                                             Callbacks callbacks) {
  return std::make_unique<XEmbedTrayIcon>(config, std::move(callbacks));
}

XEmbedTrayIcon::XEmbedTrayIcon(const TrayConfig& config, Callbacks callbacks)
    : callbacks_(std::move(callbacks)), menu_on_left_click_(config.menu_on_left_click) {
  for (const MenuEntry& entry : config.menu) {
    if (entry.kind == MenuEntry::Kind::Separator) {
      menu_.addSeparator();
      continue;
    }
    // Labels are shown as written: no mnemonics.
    QString label = QString::fromStdString(entry.label);
    label.replace(QLatin1Char('&'), QLatin1String("&&"));
    QAction* action = menu_.addAction(label);
    action->setEnabled(entry.enabled);
    QObject::connect(action, &QAction::triggered, &menu_, [this, id = entry.id] {
      if (callbacks_.on_menu) callbacks_.on_menu(id);
    });
  }
  QPixmap pixmap;
  if (config.icon && !config.icon->png.empty()) {
    pixmap.loadFromData(config.icon->png.data(), static_cast<uint>(config.icon->png.size()), "PNG");
  }
  if (!pixmap.isNull()) icon_.setIcon(QIcon(pixmap));
  if (!config.id.empty()) icon_.setToolTip(QString::fromStdString(config.id));
  QObject::connect(&icon_, &QSystemTrayIcon::activated, &menu_,
                   [this](QSystemTrayIcon::ActivationReason reason) { activated(reason); });
  QObject::connect(&embed_poll_, &QTimer::timeout, &menu_, [this] { check_embedded(); });
  embed_poll_.start(kEmbedPollMillis);
  icon_.show();
  check_embedded();
}

XEmbedTrayIcon::~XEmbedTrayIcon() {
  embed_poll_.stop();
  icon_.hide();
}

void XEmbedTrayIcon::activated(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      report(callbacks_.on_event, TrayEvent::Kind::Click, TrayEvent::Button::Left);
      if (menu_on_left_click_) menu_.popup(QCursor::pos());
      break;
    case QSystemTrayIcon::DoubleClick:
      report(callbacks_.on_event, TrayEvent::Kind::DoubleClick, TrayEvent::Button::Left);
      break;
    case QSystemTrayIcon::MiddleClick:
      report(callbacks_.on_event, TrayEvent::Kind::Click, TrayEvent::Button::Middle);
      break;
    case QSystemTrayIcon::Context:
      report(callbacks_.on_event, TrayEvent::Kind::Click, TrayEvent::Button::Right);
      menu_.popup(QCursor::pos());
      break;
    case QSystemTrayIcon::Unknown:
      break;
  }
}

void XEmbedTrayIcon::check_embedded() {
  const bool embedded = icon_.isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
  if (embedded == embedded_) return;
  embedded_ = embedded;
  if (callbacks_.on_embedded) callbacks_.on_embedded(embedded);
}

}  // namespace platform::qt
