#include "input_gate.hpp"

#include <QApplication>
#include <QEvent>

namespace platform::qt {
namespace {

class ClosedInput final : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
        return true;
      default:
        return false;
    }
  }
};

}  // namespace

void close_input_to_windows() {
  static ClosedInput* gate = nullptr;
  if (gate || !qApp) return;
  gate = new ClosedInput;
  gate->setParent(qApp);
  qApp->installEventFilter(gate);
}

}  // namespace platform::qt
