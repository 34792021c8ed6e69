#pragma once
// A push-to-talk shortcut bound by the desktop itself, which reports its press
// and release whatever window has focus. Where the listener and the hooks see
// the whole desktop's input (Windows, an X11 session) there is none to use; on
// a Wayland session it is the desktop portal's GlobalShortcuts.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform::input {

// Whether this session hides other programs' input from the listener, so that
// push-to-talk needs the desktop's shortcut. Fixed for the run.
bool desktop_shortcut_wanted();

// Each handler runs on the main thread.
struct DesktopShortcutHandlers {
  // The shortcut went down (true) or up (false).
  std::function<void(bool pressed)> changed;
  // The desktop bound the shortcut, or the user changed its trigger in the
  // desktop's settings; `trigger` is the desktop's own description of what
  // the user presses, which may differ from the preferred trigger.
  std::function<void(const std::string& trigger)> bound;
  // A press the desktop reported will never be released by it: its service
  // or our session went away, or the session was replaced for a new binding.
  std::function<void()> lost;
  // One line about what happened to the shortcut that push-to-talk carries
  // on through (the desktop closed our session, and a new one is made).
  std::function<void(const std::string& message)> note;
  // One line saying what did not work (no service, a refused session or
  // binding); push-to-talk carries on without the shortcut until the
  // service comes back.
  std::function<void(const std::string& message)> failed;
};

// Starts following the desktop's service from the main loop: whenever it is
// there, a session is made and the shortcut bound to the last key given to
// bind_desktop_shortcut. Call once, from the main thread, when
// desktop_shortcut_wanted() holds.
void start_desktop_shortcut(DesktopShortcutHandlers handlers);

// The key the shortcut should be, as a Windows virtual-key code, or none (a
// mouse binding: the desktop's shortcuts are keys only). Re-binds at once if
// the service is there. Any thread; returns at once.
void bind_desktop_shortcut(std::optional<std::uint32_t> vk);

}  // namespace platform::input
