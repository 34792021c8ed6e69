/*
 * Watches the application's events, numbers the presses that land in one window, and reports the
 * latest number while it is recent. The filter only counts and lets each event go on.
 */
#include "user_activation.hpp"

#include <QApplication>
#include <QInputEvent>
#include <QKeyEvent>
#include <QWidget>

namespace platform::qt {
namespace {

// How long an action lets the page do what needs one: the engine's own
// transient activation lasts as long.
constexpr qint64 kActivationMillis = 5000;

bool activates(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
      return true;
    case QEvent::KeyPress: {
      const auto& key = static_cast<const QKeyEvent&>(event);
      return !key.isAutoRepeat() && key.key() != Qt::Key_Escape;
    }
    default:
      return false;
  }
}

}  // namespace

UserActivation::UserActivation(QWidget* window) : QObject(window), window_(window) {
  qApp->installEventFilter(this);
}

UserActivation::~UserActivation() { qApp->removeEventFilter(this); }

std::uint64_t UserActivation::current() const {
  // The third press gives 3 up to and including 5000 ms, then 0.
  if (count_ == 0 || !since_.isValid() || since_.elapsed() > kActivationMillis) return 0;
  return count_;
}

bool UserActivation::eventFilter(QObject* receiver, QEvent* event) {
  // The widget test comes first because the cast below relies on it.
  if (!activates(*event) || !receiver->isWidgetType()) return false;
  if (static_cast<QWidget*>(receiver)->window() != window_) return false;
  const unsigned long timestamp = static_cast<QInputEvent*>(event)->timestamp();
  // The address alone can't tell presses apart: a later event may reuse it.
  if (event == last_event_ && timestamp == last_timestamp_) return false;
  last_event_ = event;
  last_timestamp_ = timestamp;
  ++count_;
  since_.start();
  return false;
}

}  // namespace platform::qt
