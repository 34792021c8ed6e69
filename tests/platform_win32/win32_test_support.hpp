#pragma once
// Waiting for windows and reading message boxes in the Windows tests.
#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace win32_test {

inline constexpr std::chrono::seconds kDeadline{20};

// Polls `condition` until it holds or the deadline passes, running this
// thread's messages meanwhile.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds deadline = kDeadline);

// A message box (dialog class "#32770") of any process with this caption.
HWND find_message_box(const std::wstring& caption, std::chrono::milliseconds deadline = kDeadline);

struct MessageBoxSeen {
  std::wstring caption;
  std::wstring text;
  bool topmost = false;
  bool has_icon = false;
  bool has_ok = false, has_yes = false, has_no = false;
};
MessageBoxSeen read_message_box(HWND box);
// Presses the button with this id (IDOK, IDYES, IDNO).
void press(HWND box, int button);

std::wstring window_text(HWND window);

// The icon's width in pixels; 0 for no icon.
int icon_width(HICON icon);

// Wine says so through an export of its ntdll.
bool running_under_wine();

}  // namespace win32_test
