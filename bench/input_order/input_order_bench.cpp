// The cost of delivering one event in order when both sources run and the
// other source is not behind (the usual case: no waiting), against the floor
// of two uncontended mutex lock/unlock pairs, which it takes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>

#include "input_delivery_order.hpp"

namespace {

using platform::x11::InputSource;
using platform::x11::OrderedDelivery;
using platform::x11::StampedEvent;

void BM_TwoMutexPairs(benchmark::State& state) {
  std::mutex a, b;
  for (auto _ : state) {
    a.lock();
    a.unlock();
    b.lock();
    b.unlock();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TwoMutexPairs);

// Listener and hooks each deliver every event; one thread plays both, so the
// other source has always caught up.
void BM_DeliverBothReports(benchmark::State& state) {
  platform::x11::listener_started();
  platform::x11::hooks_report(true, true);
  std::uint32_t time = 1;
  bool press = true;
  for (auto _ : state) {
    StampedEvent event{time, true, 74, press};
    { OrderedDelivery in_order(InputSource::Listener, event); }
    { OrderedDelivery in_order(InputSource::Hooks, event); }
    press = !press;
    time += 2;
  }
  state.counters["per_delivery_ns"] =
      benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  platform::x11::hooks_report(false, false);
  platform::x11::listener_stopped();
}
BENCHMARK(BM_DeliverBothReports);

// An event only the listener reports (a left button): one lock, no order.
void BM_DeliverListenerOnly(benchmark::State& state) {
  platform::x11::listener_started();
  platform::x11::hooks_report(true, true);
  std::uint32_t time = 1;
  for (auto _ : state) {
    OrderedDelivery in_order(InputSource::Listener, StampedEvent{time++, false, 1, true});
  }
  platform::x11::hooks_report(false, false);
  platform::x11::listener_stopped();
}
BENCHMARK(BM_DeliverListenerOnly);

}  // namespace

BENCHMARK_MAIN();
