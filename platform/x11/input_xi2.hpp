#pragma once
// XInput 2.2 raw events on the root window: how the input facilities see
// every key and button of the desktop without grabbing anything.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <initializer_list>
#include <optional>

#include "input_delivery_order.hpp"
#include "input_pointer_map.hpp"
#include "platform/result.hpp"

namespace platform::x11 {

// The X buttons of XBUTTON1 and XBUTTON2.
inline constexpr unsigned kSideButtons[] = {8, 9};

// The XInput major opcode, once the server has agreed to speak version 2.2.
Result<int> require_xinput2(Display* display);

// Selects exactly these raw event types (XI_Raw*) from all master devices on
// the root window; an empty list deselects them all.
void select_raw_events(Display* display, std::initializer_list<int> event_types);

// The data of a generic event, released when the scope ends.
class RawEventData {
 public:
  RawEventData(Display* display, XGenericEventCookie& cookie) : display_(display), cookie_(cookie) {
    held_ = XGetEventData(display_, &cookie_);
  }
  ~RawEventData() {
    if (held_) XFreeEventData(display_, &cookie_);
  }
  RawEventData(const RawEventData&) = delete;
  RawEventData& operator=(const RawEventData&) = delete;
  // The raw event, or null when the server sent no data for it.
  const XIRawEvent* raw() const { return held_ ? static_cast<const XIRawEvent*>(cookie_.data) : nullptr; }

 private:
  Display* display_;
  XGenericEventCookie& cookie_;
  bool held_ = false;
};

// A raw key or button press or release as OrderedDelivery tells events apart
// (buttons by their mapped number); empty for other raw events.
std::optional<StampedEvent> stamp_of(const XIRawEvent& raw, const PointerMap& buttons);

}  // namespace platform::x11
