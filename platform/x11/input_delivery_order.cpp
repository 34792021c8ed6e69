#include "input_delivery_order.hpp"

#include "input_xi2.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace platform::x11 {
namespace {

// Server time wraps after 49 days.
bool later(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; }

// What one source delivered lately. Many events can share one millisecond
// (a burst of taps), so an event is told apart by how many like it came
// before it in its millisecond.
struct Delivered {
  std::optional<StampedEvent> last;
  std::vector<std::pair<StampedEvent, int>> counts;  // of the events in last's millisecond

  int count(const StampedEvent& event) const {
    for (const auto& [seen, n] : counts)
      if (seen == event) return n;
    return 0;
  }
  void add(const StampedEvent& event) {
    if (!last || last->time != event.time) counts.clear();
    last = event;
    for (auto& [seen, n] : counts)
      if (seen == event) {
        ++n;
        return;
      }
    counts.emplace_back(event, 1);
  }
  // Whether this source will not deliver the `nth` event like `event` any
  // more: it did, or it went on past its time (it delivers in server order).
  bool done_with(const StampedEvent& event, int nth) const {
    if (!last) return false;
    return later(last->time, event.time) || (last->time == event.time && count(event) >= nth);
  }
};

struct Order {
  std::mutex mutex;
  std::condition_variable delivered;
  int listeners = 0;
  bool hooks_keys = false, hooks_side_buttons = false;
  // Bumped whenever a source comes or goes: what was delivered before says
  // nothing about the events the sources see from then on.
  unsigned generation = 0;
  std::chrono::milliseconds longest_wait = kLongestWaitForOtherSource;
  std::chrono::milliseconds longest_wait_frozen = kLongestWaitWhilePointerFrozen;
  Delivered by[2];

  Delivered& of(InputSource source) { return by[source == InputSource::Listener ? 0 : 1]; }
  Delivered& other_than(InputSource source) { return by[source == InputSource::Listener ? 1 : 0]; }

  // The listener reports every key and button; the hooks what they were
  // installed for.
  bool both_report(const StampedEvent& event) const {
    if (listeners == 0) return false;
    if (event.key) return hooks_keys;
    return hooks_side_buttons && (event.detail == kSideButtons[0] || event.detail == kSideButtons[1]);
  }

  void sources_changed() {
    ++generation;
    by[0] = Delivered{};
    by[1] = Delivered{};
    delivered.notify_all();
  }
};

// Never destroyed: the input threads may still run while the process exits.
Order& order = *new Order;

}  // namespace

void listener_started() {
  std::lock_guard lock(order.mutex);
  ++order.listeners;
  order.sources_changed();
}

void listener_stopped() {
  std::lock_guard lock(order.mutex);
  --order.listeners;
  order.sources_changed();
}

void hooks_report(bool keys, bool side_buttons) {
  std::lock_guard lock(order.mutex);
  order.hooks_keys = keys;
  order.hooks_side_buttons = side_buttons;
  order.sources_changed();
}

void set_longest_wait_for_other_source(std::chrono::milliseconds wait) {
  std::lock_guard lock(order.mutex);
  order.longest_wait = wait;
}

void set_longest_wait_while_pointer_frozen(std::chrono::milliseconds wait) {
  std::lock_guard lock(order.mutex);
  order.longest_wait_frozen = wait;
}

OrderedDelivery::OrderedDelivery(InputSource source, const StampedEvent& event, Waiting waiting)
    : source_(source), event_(event) {
  std::unique_lock lock(order.mutex);
  if (!order.both_report(event)) return;
  ordered_ = true;
  generation_ = order.generation;
  const Delivered& mine = order.of(source);
  if (!mine.last) return;
  StampedEvent previous = *mine.last;
  int rank = mine.count(previous);
  auto longest = waiting == Waiting::PointerFrozen ? order.longest_wait_frozen : order.longest_wait;
  order.delivered.wait_for(lock, longest, [&] {
    return order.generation != generation_ || order.other_than(source).done_with(previous, rank);
  });
}

OrderedDelivery::~OrderedDelivery() {
  if (!ordered_) return;
  std::lock_guard lock(order.mutex);
  if (order.generation != generation_) return;
  order.of(source_).add(event_);
  order.delivered.notify_all();
}

}  // namespace platform::x11
