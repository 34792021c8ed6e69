#include <windows.h>

#include "platform/system.hpp"
#include "support/wide_text.hpp"
#include "web_window_class.hpp"

namespace platform {

// The first instance's window is found by its class and title: a title
// alone also matches any other program's window that carries it. A hidden
// window is shown again by SW_RESTORE.
bool restore_window_by_title(const std::string& /*lock_name*/, const std::string& title) {
  HWND window = FindWindowW(win32::kWebWindowClass, win32::to_wide(title).c_str());
  if (!window) return false;
  ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
  return true;
}

}  // namespace platform
