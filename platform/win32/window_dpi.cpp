#include "window_dpi.hpp"

#include <cmath>

namespace platform::win32 {

UINT window_dpi(HWND window) {
  const UINT dpi = GetDpiForWindow(window);
  return dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
}

int at_dpi(double logical, UINT dpi) {
  return static_cast<int>(std::lround(logical * dpi / USER_DEFAULT_SCREEN_DPI));
}

RECT frame_for_client(double width, double height, DWORD style, UINT dpi) {
  RECT frame{0, 0, at_dpi(width, dpi), at_dpi(height, dpi)};
  AdjustWindowRectExForDpi(&frame, style, FALSE, 0, dpi);
  return frame;
}

}  // namespace platform::win32
