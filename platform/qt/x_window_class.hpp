#pragma once
// Desktops find a window's menu entry and icon by its class (WM_CLASS on
// X11, which the desktop entry's StartupWMClass names). Qt takes one class
// for all of a program's windows from its start-up arguments, before the
// application identifier is known; this sets it per window.
#include <string>

class QWidget;

namespace platform::qt {

// Main thread, before the window is mapped: both parts of the class become
// `identifier`.
void set_window_class(QWidget* window, const std::string& identifier);

}  // namespace platform::qt
