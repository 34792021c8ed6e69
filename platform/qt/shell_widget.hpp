#pragma once
// The top-level widget of a window: turns Qt's window events into the
// window's events. It keeps its WebWindow alive while it exists.
#include <QWidget>

#include <memory>
#include <string>

namespace platform::qt {

class WebWindow;

class ShellWidget final : public QWidget {
 public:
  // `identifier` becomes the window's class.
  ShellWidget(std::shared_ptr<WebWindow> owner, std::string identifier);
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
  std::string identifier_;
};

}  // namespace platform::qt
