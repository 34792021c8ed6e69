#include "keep_view_focus.hpp"

#include <QApplication>
#include <QChildEvent>
#include <QPointer>
#include <QTimer>
#include <QWebEngineView>

namespace platform::qt {
namespace {

class FocusFollower final : public QObject {
 public:
  explicit FocusFollower(QWebEngineView* view) : QObject(view), view_(view) {
    view->installEventFilter(this);
    // A new document may come with a new view inside the engine that was
    // never told it has the focus, though Qt's widget still has it: the
    // focus goes out and in again.
    connect(view, &QWebEngineView::loadFinished, this, [this] { refocus(true); });
    // The old widget going takes the focus with it, to nobody.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
      if (!now) QTimer::singleShot(0, this, [this] { refocus(); });
    });
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // The new widget is set up by the time the queued call runs.
    if (event->type() == QEvent::ChildAdded) QTimer::singleShot(0, this, [this] { refocus(); });
    return false;
  }

 private:
  void refocus(bool again = false) {
    if (!view_ || !view_->isActiveWindow()) return;
    if (view_->hasFocus()) {
      if (!again) return;
      view_->clearFocus();
    }
    view_->setFocus(Qt::OtherFocusReason);
  }

  QPointer<QWebEngineView> view_;
};

}  // namespace

void keep_view_focus(QWebEngineView* view) { new FocusFollower(view); }

}  // namespace platform::qt
