#pragma once
// The top-level widget of a window: turns Qt's window events into the
// window's events. It keeps its WebWindow alive while it exists.
#include <QWidget>

#include <memory>

namespace platform::qt {

class WebWindow;

class ShellWidget final : public QWidget {
 public:
  explicit ShellWidget(std::shared_ptr<WebWindow> owner);
  ~ShellWidget() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool event(QEvent* event) override;

 private:
  std::shared_ptr<WebWindow> owner_;
};

}  // namespace platform::qt
