#include "input_pointer_map.hpp"

namespace platform::x11 {

PointerMap::PointerMap(Display* display) : display_(display) { read(); }

void PointerMap::read() {
  unsigned char map[256] = {};
  size_ = XGetPointerMapping(display_, map, 255);
  map_.fill(0);
  for (int i = 0; i < size_ && i < 255; ++i) map_[static_cast<std::size_t>(i) + 1] = map[i];
}

bool PointerMap::handle(const XEvent& event) {
  if (event.type != MappingNotify || event.xmapping.request != MappingPointer) return false;
  read();
  return true;
}

unsigned PointerMap::mapped(unsigned physical) const {
  // Buttons beyond the map's length are not remapped.
  if (physical == 0 || physical > 255) return 0;
  if (static_cast<int>(physical) > size_) return physical;
  return map_[physical];
}

}  // namespace platform::x11
