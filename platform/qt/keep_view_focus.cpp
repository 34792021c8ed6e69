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
    connect(view, &QWebEngineView::loadFinished, this, [this] { refocus(); });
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
  void refocus() {
    if (view_ && view_->isActiveWindow() && !view_->hasFocus()) view_->setFocus(Qt::OtherFocusReason);
  }

  QPointer<QWebEngineView> view_;
};

}  // namespace

void keep_view_focus(QWebEngineView* view) { new FocusFollower(view); }

}  // namespace platform::qt
