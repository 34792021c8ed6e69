// The global input listener: XInput2 raw events of every master device on
// the root window, on a connection of its own. Raw events reach us whatever
// window has the focus and whoever grabs the device, and they never take an
// event away from anyone.

// Before any X header: X defines KeyPress, ButtonPress... as macros.
#include "platform/input.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <optional>

#include "input_delivery_order.hpp"
#include "input_key_translator.hpp"
#include "input_press_memory.hpp"
#include "input_pointer_map.hpp"
#include "../freedesktop/thread_priority.hpp"
#include "input_x_connection.hpp"
#include "input_xi2.hpp"

// The names of the portable event kinds, not X event types, from here on.
#undef KeyPress
#undef KeyRelease
#undef ButtonPress
#undef ButtonRelease

namespace platform::input {
namespace {

using x11::KeyTranslator;

// X buttons: 1 left, 2 middle, 3 right, 4-7 the two wheels, 8 and up the
// extra buttons, which Windows counts from XBUTTON1 = 1.
// Raw events carry the physical number: the user's numbers are the mapped ones.
std::optional<Event> button_event(unsigned button, bool press) {
  Event event{press ? Event::Kind::ButtonPress : Event::Kind::ButtonRelease};
  switch (button) {
    case 1: event.button = Event::Button::Left; return event;
    case 2: event.button = Event::Button::Middle; return event;
    case 3: event.button = Event::Button::Right; return event;
    case 4: case 5: case 6: case 7:
      // One wheel step is one press and release; Windows reports it once.
      if (!press) return std::nullopt;
      return Event{Event::Kind::Wheel};
    default:
      if (button < 8) return std::nullopt;  // 0: disabled by the map
      event.button = Event::Button::Other;
      event.button_number = button - 7;
      return event;
  }
}

// What held keys and buttons were reported as, for their releases.
struct HeldInput {
  x11::PressMemory keys;     // by keycode: virtual-key codes
  x11::PressMemory buttons;  // by physical button: mapped numbers
};

std::optional<Event> translate(const XIRawEvent& raw, const KeyTranslator& keys, const x11::PointerMap& buttons,
                               HeldInput& held) {
  auto code = static_cast<unsigned>(raw.detail);
  switch (raw.evtype) {
    case XI_RawKeyPress: return Event{Event::Kind::KeyPress, held.keys.press(code, keys.vk(code))};
    case XI_RawKeyRelease: return Event{Event::Kind::KeyRelease, held.keys.release(code, keys.vk(code))};
    case XI_RawButtonPress: return button_event(held.buttons.press(code, buttons.mapped(code)), true);
    case XI_RawButtonRelease: return button_event(held.buttons.release(code, buttons.mapped(code)), false);
    case XI_RawMotion: return Event{Event::Kind::MouseMove};
    default: return std::nullopt;
  }
}

// This thread counts as a source of key and button events while it lives.
struct ListenerRunning {
  ListenerRunning() { x11::listener_started(); }
  ~ListenerRunning() { x11::listener_stopped(); }
  ListenerRunning(const ListenerRunning&) = delete;
  ListenerRunning& operator=(const ListenerRunning&) = delete;
};

}  // namespace

Error listen(const std::function<void(const Event&)>& callback) {
  // Without it a busy machine keeps a press waiting for a core.
  freedesktop::raise_input_thread_priority();
  auto connection = x11::XConnection::open();
  if (!connection) return connection.error();
  Display* display = (*connection)->display();
  auto opcode = x11::require_xinput2(display);
  if (!opcode) return opcode.error();
  auto keys = KeyTranslator::create(display);
  if (!keys) return keys.error();
  x11::PointerMap buttons(display);
  HeldInput held;
  x11::select_raw_events(display,
                         {XI_RawKeyPress, XI_RawKeyRelease, XI_RawButtonPress, XI_RawButtonRelease, XI_RawMotion});
  XSync(display, False);

  ListenerRunning running;
  while ((*connection)->wait_for_event()) {
    XEvent xevent;
    XNextEvent(display, &xevent);
    if (buttons.handle(xevent) || keys->handle(xevent)) continue;
    if (xevent.type != GenericEvent || xevent.xcookie.extension != *opcode) continue;
    std::optional<Event> event;
    std::optional<x11::StampedEvent> stamp;
    {
      x11::RawEventData data(display, xevent.xcookie);
      if (data.raw()) {
        event = translate(*data.raw(), *keys, buttons, held);
        stamp = x11::stamp_of(*data.raw(), buttons);
      }
    }
    if (!event) continue;
    // Motion, the most frequent event, is never ordered and takes no lock.
    std::optional<x11::OrderedDelivery> in_order;
    if (stamp) in_order.emplace(x11::InputSource::Listener, *stamp);
    callback(*event);
  }
  return Error{(*connection)->lost_message()};
}

}  // namespace platform::input
