#include <windows.h>

#include "platform/system.hpp"
#include "support/wide_text.hpp"

namespace platform {

// The first instance's window is found by its title alone; a hidden window
// is shown again by SW_RESTORE.
bool restore_window_by_title(const std::string& /*lock_name*/, const std::string& title) {
  HWND window = FindWindowW(nullptr, win32::to_wide(title).c_str());
  if (!window) return false;
  ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
  return true;
}

}  // namespace platform
