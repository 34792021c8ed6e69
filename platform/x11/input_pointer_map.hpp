#pragma once
// Physical X button numbers → the numbers the user sees, after the pointer
// map (xmodmap's "pointer = ..."). Raw events carry the physical number,
// core events and button grabs the mapped one; the input facilities report
// the mapped one from both, so that swapped side buttons swap everywhere.
#include <X11/Xlib.h>

#include <array>

namespace platform::x11 {

class PointerMap {
 public:
  // Reads the map of this connection's server.
  explicit PointerMap(Display* display);

  // Takes a pointer-map change among a connection's events (re-reading the
  // map); true when `event` was one.
  bool handle(const XEvent& event);
  // The mapped number of a physical button; 0 when the map disables it.
  unsigned mapped(unsigned physical) const;

 private:
  void read();

  Display* display_;
  // Index: physical number; the core protocol numbers buttons 1 to 255.
  std::array<unsigned char, 256> map_{};
  int size_ = 0;
};

}  // namespace platform::x11
