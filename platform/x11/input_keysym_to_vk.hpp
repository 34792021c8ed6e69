#pragma once
// Translation of X keys into the Windows virtual-key codes the portable
// input code works with, the way Windows names the same physical keys.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace platform::x11 {

// A key Windows has no code for gets a code of its own, above every Windows
// code: this plus its X keycode. No two keys share one.
inline constexpr std::uint32_t kVkOwnKeycodeBase = 0x100;

// The code of one key by its keysyms alone: `level0` and `level1` are the
// keysyms at group 0, shift levels 0 and 1 (0 = NoSymbol). `num_lock` is the
// Num Lock state at the time of the event: it decides whether a keypad key
// is a digit or a navigation key, the way it does on Windows. Empty for a
// keysym Windows has no code for.
std::optional<std::uint32_t> keysym_to_vk(unsigned long level0, unsigned long level1, bool num_lock);

// One key of the keyboard map.
struct MapKey {
  unsigned keycode = 0;      // 8 to 255
  std::string_view name;     // its XKB name: the position ("AC01", "FK13"); may be empty
  unsigned long level0 = 0, level1 = 0;
};

// The codes of one key with Num Lock off and on.
struct KeyVk {
  std::uint32_t num_lock_off = 0, num_lock_on = 0;
};

// The codes of every key of a keyboard map, indexed by keycode:
// - F1 to F24 by position, whatever the map puts there (X gives F13 and up
//   other keysyms);
// - a layout whose letter keys type no Latin letters (Russian, Greek...) has
//   the whole main block by position, as the US layout's codes, as Windows
//   does;
// - a Latin layout by its letters, digits and symbols; a key of its main
//   block that names nothing Windows knows takes the US code of its position
//   when no other key has that code;
// - any other key a code of its own (kVkOwnKeycodeBase + keycode).
std::array<KeyVk, 256> keyboard_vks(std::span<const MapKey> keys);

}  // namespace platform::x11
