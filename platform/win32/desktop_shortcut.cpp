#include "platform/desktop_shortcut.hpp"

namespace platform::input {

// The low-level hooks and the listener see the whole desktop's input on
// Windows: there is no desktop shortcut to ask for.
bool desktop_shortcut_wanted() { return false; }

void start_desktop_shortcut(DesktopShortcutHandlers) {}

void bind_desktop_shortcut(std::optional<std::uint32_t>) {}

}  // namespace platform::input
