#pragma once
// Push-to-talk through the desktop's own shortcut, on sessions where the
// listener cannot hear keys meant for other programs (Wayland). Its press and
// release enter the same state machine as the bound key's own.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/app.hpp"

namespace state {
class AppState;
}

namespace ptt {

// Starts following the desktop's shortcut service where the session needs it
// (nothing happens elsewhere) and re-binds it whenever the binding changes.
// Main thread, once, after the state is registered.
void start_desktop_shortcut(const platform::AppHandle& app, state::AppState& state);

// The virtual-key code a "key:" token stands for ("key:Unknown<n>" is code
// n, also above 255); none for mouse tokens and names of no key.
std::optional<std::uint32_t> key_code_of(std::string_view token);

}  // namespace ptt
