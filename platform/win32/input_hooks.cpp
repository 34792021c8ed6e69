#include <windows.h>

#include "platform/input.hpp"
#include "support/error_text.hpp"

namespace platform::input {
namespace {

// The system calls a low-level hook procedure on the thread that installed
// it, while that thread waits in GetMessageW; the procedures take their
// portable counterparts from that thread's slots.
thread_local MouseHookProc mouse_proc = nullptr;
thread_local KeyboardHookProc keyboard_proc = nullptr;
thread_local HHOOK mouse_hook = nullptr;
thread_local HHOOK keyboard_hook = nullptr;

LRESULT CALLBACK mouse_trampoline(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION && mouse_proc) {
    const auto* data = reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam);
    // 1 without CallNextHookEx: no window and no later hook sees the event.
    MouseHookData hook_data{static_cast<std::uint32_t>(data->mouseData), data->pt.x, data->pt.y};
    if (mouse_proc(code, wparam, hook_data) ==
        HookResult::Swallow) {
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK keyboard_trampoline(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION && keyboard_proc) {
    const auto* data = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
    if (keyboard_proc(code, wparam, KeyboardHookData{static_cast<std::uint32_t>(data->vkCode)}) ==
        HookResult::Swallow) {
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

static_assert(kHcAction == HC_ACTION && kWmXButtonDown == WM_XBUTTONDOWN && kWmXButtonUp == WM_XBUTTONUP &&
              kWmKeyDown == WM_KEYDOWN && kWmKeyUp == WM_KEYUP && kWmSysKeyDown == WM_SYSKEYDOWN &&
              kWmSysKeyUp == WM_SYSKEYUP && kWmMouseMove == WM_MOUSEMOVE && kWmMouseWheel == WM_MOUSEWHEEL &&
              kWmLButtonDown == WM_LBUTTONDOWN && kWmRButtonUp == WM_RBUTTONUP && kWmMButtonUp == WM_MBUTTONUP);

}  // namespace

// No module handle and thread 0: a low-level hook needs neither, since it
// is never injected into other processes.
// https://learn.microsoft.com/windows/win32/winmsg/lowlevelmouseproc
Result<> install_mouse_hook(MouseHookProc proc) {
  if (mouse_hook) return failure("a mouse hook is already installed on this thread");
  mouse_proc = proc;
  mouse_hook = SetWindowsHookExW(WH_MOUSE_LL, mouse_trampoline, nullptr, 0);
  if (!mouse_hook) {
    mouse_proc = nullptr;
    return failure(win32::last_error_text());
  }
  return {};
}

Result<> install_keyboard_hook(KeyboardHookProc proc) {
  if (keyboard_hook) return failure("a keyboard hook is already installed on this thread");
  keyboard_proc = proc;
  keyboard_hook = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_trampoline, nullptr, 0);
  if (!keyboard_hook) {
    keyboard_proc = nullptr;
    return failure(win32::last_error_text());
  }
  return {};
}

// Nothing is translated or dispatched: the wait only lets the system call
// the hook procedures on this thread.
int wait_message() {
  MSG message;
  return GetMessageW(&message, nullptr, 0, 0);
}

void uninstall_hooks() {
  if (mouse_hook) UnhookWindowsHookEx(mouse_hook);
  if (keyboard_hook) UnhookWindowsHookEx(keyboard_hook);
  mouse_hook = keyboard_hook = nullptr;
  mouse_proc = nullptr;
  keyboard_proc = nullptr;
}

std::optional<std::uint32_t> receiving_window_process(const MouseHookData& data) {
  HWND window = WindowFromPoint(POINT{data.x, data.y});
  if (!window) return std::nullopt;
  DWORD pid = 0;
  GetWindowThreadProcessId(GetAncestor(window, GA_ROOT), &pid);
  if (pid == 0) return std::nullopt;
  return pid;
}

std::optional<std::uint32_t> foreground_window_process() {
  HWND window = GetForegroundWindow();
  if (!window) return std::nullopt;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == 0) return std::nullopt;
  return pid;
}

}  // namespace platform::input
