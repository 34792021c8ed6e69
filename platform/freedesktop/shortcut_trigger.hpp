#pragma once
// The preferred trigger of a desktop shortcut, in the XDG shortcuts syntax
// (a keysym name, optionally after modifiers joined with "+"), for a Windows
// virtual-key code.
#include <cstdint>
#include <optional>
#include <string>

namespace platform::freedesktop {

// The keysym name of the key with this code on a US layout ("F8", "a",
// "space", "Control_L"); none for codes without a key of their own there.
std::optional<std::string> shortcut_trigger(std::uint32_t vk);

}  // namespace platform::freedesktop
