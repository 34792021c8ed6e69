#pragma once
// Translation of X keysyms into the Windows virtual-key codes the portable
// input code works with.
#include <cstdint>

namespace platform::x11 {

// The code given to keys Windows has no virtual-key code for. Windows itself
// reports 0xFF for such keys, and no key-name table names it.
inline constexpr std::uint32_t VK_UNMAPPED = 0xFF;

// `level0` and `level1` are the keysyms of one keycode at group 0, shift
// levels 0 and 1 (0 = NoSymbol). `num_lock` is the Num Lock state at the time
// of the event: it decides whether a keypad key is a digit or a navigation
// key, the way it does on Windows.
std::uint32_t keysym_to_vk(unsigned long level0, unsigned long level1, bool num_lock);

}  // namespace platform::x11
