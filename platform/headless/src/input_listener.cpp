// The global listener: every blocked listen() call gets every injected event.
#include <algorithm>
#include <deque>

#include "hub.hpp"
#include "module_reset.hpp"
#include "platform/headless.hpp"
#include "platform/input.hpp"

namespace platform::headless {
namespace {

using detail::hub;
using detail::touch;

// Lives on the stack of its listen() call. The list holds bare pointers, so an entry has to be
// removed before that call returns.
struct Listener {
  std::deque<input::Event> inbox;
  bool delivering = false;
};

// Guarded by hub().mutex; never destroyed, like the hub. Listeners left from
// before a reset are no longer listed: they stay blocked and get nothing.
std::vector<Listener*>& listeners = *new std::vector<Listener*>;
// While set, it refuses new listen() calls and also ends the listed ones that are blocked.
std::optional<std::string>& listener_failure = *new std::optional<std::string>;

void unlist(Listener* listener) {
  listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

}  // namespace

// Each listed listener gets its own copy. With none listed the event is lost, so
// wait_for_listeners belongs before the first injection.
void inject_input(const input::Event& event) {
  std::lock_guard lock(hub().mutex);
  for (auto* listener : listeners) listener->inbox.push_back(event);
  touch();
}

void set_listener_failure(std::optional<std::string> message) {
  std::lock_guard lock(hub().mutex);
  listener_failure = std::move(message);
  touch();
}

bool wait_for_listeners(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(hub().mutex);
  return detail::wait_locked(lock, detail::deadline_after(timeout),
                             [&] { return listeners.size() >= count; });
}

// An event leaves the inbox before its callback runs, so an empty inbox alone does not prove
// delivery. With no listeners this is true at once.
bool wait_for_input_delivered(std::chrono::milliseconds timeout) {
  std::unique_lock lock(hub().mutex);
  return detail::wait_locked(lock, detail::deadline_after(timeout), [&] {
    return std::all_of(listeners.begin(), listeners.end(), [](const Listener* listener) {
      return listener->inbox.empty() && !listener->delivering;
    });
  });
}

namespace detail {

void reset_listener() {
  std::lock_guard lock(hub().mutex);
  // Emptied first, because a listener that is no longer listed would still deliver what it had
  // queued.
  for (auto* listener : listeners) listener->inbox.clear();
  listeners.clear();
  listener_failure.reset();
  touch();
}

}  // namespace detail
}  // namespace platform::headless

namespace platform::input {

// Blocks until a scripted failure ends it; there is no normal return.
Error listen(const std::function<void(const Event&)>& callback) {
  using headless::detail::hub;
  using headless::detail::touch;
  headless::Listener self;
  std::unique_lock lock(hub().mutex);
  if (headless::listener_failure) return Error{*headless::listener_failure};
  headless::listeners.push_back(&self);
  touch();
  auto listed = [&] {
    return std::find(headless::listeners.begin(), headless::listeners.end(), &self) !=
           headless::listeners.end();
  };
  while (true) {
    hub().changed.wait(lock, [&] {
      // A listener dropped by a reset must not react to a failure scripted for later ones.
      return !self.inbox.empty() || (headless::listener_failure && listed());
    });
    // Events already queued are delivered before a failure ends the call.
    if (self.inbox.empty()) {
      headless::unlist(&self);
      touch();
      return Error{*headless::listener_failure};
    }
    Event event = self.inbox.front();
    self.inbox.pop_front();
    self.delivering = true;
    // The callback runs unlocked, so it may inject input or call other functions that take the hub
    // lock.
    lock.unlock();
    if (callback) callback(event);
    lock.lock();
    self.delivering = false;
    touch();
  }
}

}  // namespace platform::input
