#pragma once
// Desktop-wide keyboard and mouse input, in Windows terms: keys carry Windows
// virtual-key codes, side buttons are XBUTTON1 = 1 and XBUTTON2 = 2.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/result.hpp"

namespace platform::input {

// ---- Global listener: observes everything, never swallows ----

struct Event {
  enum class Kind { KeyPress, KeyRelease, ButtonPress, ButtonRelease, MouseMove, Wheel };
  enum class Button { Left, Right, Middle, Other };
  Kind kind;
  std::uint32_t vk = 0;          // keys; above 0xFF: a key Windows has no code for, one code per key
  Button button = Button::Left;  // buttons
  std::uint32_t button_number = 0;  // Other: 1 = XBUTTON1, 2 = XBUTTON2, 3...
};

// Observes all input of the desktop and calls `callback` on the calling
// thread once per event, in order. Blocks; returns only when observing fails.
Error listen(const std::function<void(const Event&)>& callback);

// ---- Low-level hooks: called while the event waits; may swallow ----

inline constexpr int kHcAction = 0;
inline constexpr std::uintptr_t kWmMouseMove = 0x0200;
inline constexpr std::uintptr_t kWmLButtonDown = 0x0201;
inline constexpr std::uintptr_t kWmLButtonUp = 0x0202;
inline constexpr std::uintptr_t kWmRButtonDown = 0x0204;
inline constexpr std::uintptr_t kWmRButtonUp = 0x0205;
inline constexpr std::uintptr_t kWmMButtonDown = 0x0207;
inline constexpr std::uintptr_t kWmMButtonUp = 0x0208;
inline constexpr std::uintptr_t kWmMouseWheel = 0x020A;
inline constexpr std::uintptr_t kWmXButtonDown = 0x020B;
inline constexpr std::uintptr_t kWmXButtonUp = 0x020C;
inline constexpr std::uintptr_t kWmKeyDown = 0x0100;
inline constexpr std::uintptr_t kWmKeyUp = 0x0101;
inline constexpr std::uintptr_t kWmSysKeyDown = 0x0104;
inline constexpr std::uintptr_t kWmSysKeyUp = 0x0105;

// MSLLHOOKSTRUCT: for WM_XBUTTON* the high word of mouse_data is the button.
// Where the event goes: the screen point (Windows), or the top-level window
// under the pointer that the X server hands the event to (X11; 0 for none).
struct MouseHookData {
  std::uint32_t mouse_data = 0;
  std::int32_t x = 0, y = 0;
  std::uintptr_t window = 0;
};
// KBDLLHOOKSTRUCT.
struct KeyboardHookData {
  std::uint32_t vk_code = 0;
};

enum class HookResult { PassOn, Swallow };
using MouseHookProc = HookResult (*)(int code, std::uintptr_t wparam, const MouseHookData& data);
using KeyboardHookProc = HookResult (*)(int code, std::uintptr_t wparam, const KeyboardHookData& data);

// Installs a hook for the whole desktop whose procedure runs on the calling
// thread while that thread waits in wait_message.
Result<> install_mouse_hook(MouseHookProc proc);
Result<> install_keyboard_hook(KeyboardHookProc proc);
// GetMessageW: blocks until the next message of the calling thread (running
// installed hook procedures meanwhile); > 0 for a message, 0 for quit, -1 on error.
int wait_message();
// Removes this thread's hooks.
void uninstall_hooks();

// The process owning the foreground window; empty when there is none.
std::optional<std::uint32_t> foreground_window_process();
// The process owning the window that receives a mouse event: the one under
// the pointer, whichever window is active. Empty when no window of a known
// process is there. Cheap enough to ask while the event waits.
std::optional<std::uint32_t> receiving_window_process(const MouseHookData& data);

}  // namespace platform::input
