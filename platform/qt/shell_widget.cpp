#include "shell_widget.hpp"

#include <QCloseEvent>
#include <QMoveEvent>
#include <QResizeEvent>

#include "web_window.hpp"
#include "x_window_class.hpp"

namespace platform::qt {

ShellWidget::ShellWidget(std::shared_ptr<WebWindow> owner, std::string identifier)
    : owner_(std::move(owner)), identifier_(std::move(identifier)) {}

ShellWidget::~ShellWidget() {
  auto owner = std::move(owner_);
  owner->widget_gone();
  // The view and the page go while their window still exists: their last
  // signals may reach it. The view first, as it came first.
  const QObjectList children = this->children();
  for (QObject* child : children) delete child;
}

void ShellWidget::closeEvent(QCloseEvent* event) {
  bool prevented = false;
  owner_->close_requested(prevented);
  if (prevented) {
    event->ignore();
    return;
  }
  event->accept();
  // Closing a window ends it, as the other backends do; not from inside its
  // own event.
  QMetaObject::invokeMethod(this, [this] { owner_->destroy(); }, Qt::QueuedConnection);
}

void ShellWidget::showEvent(QShowEvent* event) {
  // The window manager minimizing or restoring the window is no show or hide.
  if (!event->spontaneous()) {
    owner_->set_visible(true);
    // Before the window is mapped, where the window manager reads it; Qt
    // makes the native window again when the web view's surface needs it.
    set_window_class(this, identifier_);
  }
  QWidget::showEvent(event);
}

void ShellWidget::hideEvent(QHideEvent* event) {
  if (!event->spontaneous()) owner_->set_visible(false);
  QWidget::hideEvent(event);
}

void ShellWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (event->size() != event->oldSize()) owner_->emit(WindowEvent::Kind::Resized);
}

void ShellWidget::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (event->pos() != event->oldPos()) owner_->emit(WindowEvent::Kind::Moved);
}

bool ShellWidget::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) owner_->emit(WindowEvent::Kind::Focused);
  if (event->type() == QEvent::WindowDeactivate) owner_->emit(WindowEvent::Kind::Unfocused);
  return QWidget::event(event);
}

}  // namespace platform::qt
