#pragma once
// What each held key or button was reported as when it went down. A release
// is reported as its press was, whatever the keyboard map, Num Lock or
// pointer map says by then: a key pressed as Q and let go after a switch to
// a layout where it types W must still end the push Q started.
#include <array>
#include <cstdint>

namespace platform::x11 {

class PressMemory {
 public:
  // A press of `code` (an X keycode or physical button, below 256) that
  // translates to `now`: what to report it as. A repeat while held keeps the
  // first press's value.
  std::uint32_t press(unsigned code, std::uint32_t now) {
    if (code >= held_.size()) return now;
    Held& held = held_[code];
    if (!held.down) held = Held{true, now};
    return held.value;
  }
  // The release of `code`, which now translates to `now`: the value its
  // press was reported as (`now` when no press was seen).
  std::uint32_t release(unsigned code, std::uint32_t now) {
    if (code >= held_.size() || !held_[code].down) return now;
    held_[code].down = false;
    return held_[code].value;
  }

 private:
  struct Held {
    bool down = false;
    std::uint32_t value = 0;
  };
  std::array<Held, 256> held_{};
};

}  // namespace platform::x11
