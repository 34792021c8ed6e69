#include "input_xi2.hpp"

#include <string>

namespace platform::x11 {

Result<int> require_xinput2(Display* display) {
  int opcode = 0, event_base = 0, error_base = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event_base, &error_base))
    return failure("the X server has no XInput extension");
  int major = 2, minor = 2;
  if (XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2))
    return failure("the X server does not offer XInput 2.2 (it has " + std::to_string(major) + "." +
                   std::to_string(minor) + ")");
  return opcode;
}

void select_raw_events(Display* display, std::initializer_list<int> event_types) {
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  for (int type : event_types) XISetMask(bits, type);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
}

std::optional<StampedEvent> stamp_of(const XIRawEvent& raw, const PointerMap& buttons) {
  auto stamp = [&](bool key, bool press) {
    auto detail = static_cast<unsigned>(raw.detail);
    return StampedEvent{static_cast<std::uint32_t>(raw.time), key, key ? detail : buttons.mapped(detail), press};
  };
  switch (raw.evtype) {
    case XI_RawKeyPress: return stamp(true, true);
    case XI_RawKeyRelease: return stamp(true, false);
    case XI_RawButtonPress: return stamp(false, true);
    case XI_RawButtonRelease: return stamp(false, false);
    default: return std::nullopt;
  }
}

}  // namespace platform::x11
