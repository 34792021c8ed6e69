#include "side_buttons.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QWebEnginePage>
#include <QWidget>

#include <string>

namespace platform::qt {
namespace {

// DOM numbers of the back and forward buttons, and their bits in `buttons`.
int dom_button(Qt::MouseButton button) { return button == Qt::BackButton ? 3 : 4; }
int dom_buttons_bit(Qt::MouseButton button) { return button == Qt::BackButton ? 8 : 16; }

void dispatch(QWebEnginePage* page, const QMouseEvent& event, bool pressed) {
  double zoom = page->zoomFactor();
  if (zoom <= 0) zoom = 1;
  const QPointF local = event.position();
  const QPointF global = event.globalPosition();
  const std::string x = std::to_string(local.x() / zoom);
  const std::string y = std::to_string(local.y() / zoom);
  const std::string button = std::to_string(dom_button(event.button()));
  const std::string buttons = pressed ? std::to_string(dom_buttons_bit(event.button())) : "0";
  const std::string types = pressed ? "['mousedown']" : "['mouseup','auxclick']";
  const std::string script =
      "(function(){var x=" + x + ",y=" + y +
      ";var target=document.elementFromPoint(x,y)||document.documentElement;if(!target)return;" + types +
      ".forEach(function(type){target.dispatchEvent(new MouseEvent(type,{bubbles:true,cancelable:true,"
      "composed:true,view:window,detail:1,clientX:x,clientY:y,screenX:" +
      std::to_string(global.x()) + ",screenY:" + std::to_string(global.y()) + ",button:" + button +
      ",buttons:" + buttons + "}));});})();";
  page->runJavaScript(QString::fromStdString(script));
}

// The engine's view is a child widget Qt makes and replaces as it likes, so
// the window's buttons are caught on their way to any widget inside it.
class SideButtonFilter final : public QObject {
 public:
  SideButtonFilter(QWidget* window, QWebEnginePage* page) : QObject(window), window_(window), page_(page) {
    qApp->installEventFilter(this);
  }
  ~SideButtonFilter() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick) {
      return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::BackButton && mouse->button() != Qt::ForwardButton) return false;
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget || widget->window() != window_) return false;
    // A double press comes after a plain one; only that one counts.
    if (type == QEvent::MouseButtonPress) dispatch(page_, *mouse, true);
    if (type == QEvent::MouseButtonRelease) dispatch(page_, *mouse, false);
    return true;
  }

 private:
  QWidget* window_;
  QWebEnginePage* page_;
};

}  // namespace

void deliver_side_buttons_as_dom_buttons(QWidget* window, QWebEnginePage* page) {
  new SideButtonFilter(window, page);
}

}  // namespace platform::qt
