/*
 * Opens the default X display and closes it again at once; a failure reports DISPLAY's value, with
 * an empty variable counted as unset.
 */
#include "x_display_check.hpp"

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

namespace platform::qt {

Result<> check_x_display() {
  Display* display = XOpenDisplay(nullptr);
  if (display) {
    XCloseDisplay(display);
    return {};
  }
  const char* name = std::getenv("DISPLAY");
  std::string where = name && *name ? "display '" + std::string(name) + "'" : "no DISPLAY set";
  return failure("cannot open an X display (" + where + "): the toolkit cannot start");
}

}  // namespace platform::qt
