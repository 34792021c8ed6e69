#pragma once
// Sizes at a window's DPI. The program is per-monitor aware (v2, in its
// manifest): sizes in a window configuration are at 96 DPI, and a window
// is sized and its icons are made for the monitor it is on, again whenever
// it moves to a monitor of another scale (WM_DPICHANGED).
#include <windows.h>

namespace platform::win32 {

// The window's DPI; 96 for a program that is not DPI aware.
UINT window_dpi(HWND window);

// A length at 96 DPI in pixels at `dpi`.
int at_dpi(double logical, UINT dpi);

// The window rectangle (from 0, 0) whose client area is `width` x `height`
// at 96 DPI, at `dpi`, for a window of this style.
RECT frame_for_client(double width, double height, DWORD style, UINT dpi);

}  // namespace platform::win32
