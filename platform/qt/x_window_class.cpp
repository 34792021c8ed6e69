#include "x_window_class.hpp"

#include <QGuiApplication>
#include <QWidget>

// After Qt: X defines macros (None, Bool, Status...) that Qt's headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform::qt {

void set_window_class(QWidget* window, const std::string& identifier) {
  if (identifier.empty()) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return;
  std::string name = identifier;
  std::string klass = identifier;
  XClassHint hint{name.data(), klass.data()};
  XSetClassHint(display, static_cast<::Window>(window->winId()), &hint);
  XFlush(display);
}

}  // namespace platform::qt
