// The cost of delivering one event in order when both sources run and the
// other source is not behind (the usual case: no waiting), against the floor
// of two uncontended mutex lock/unlock pairs, which it takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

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

// The hooks' report of a side-button press while the listener lags behind by
// `lag` microseconds: how long the hooks wait for it (the pointer is frozen
// meanwhile on the frozen path), and how often they give up and deliver
// ahead of it (the page then hears a short release and press again).
void BM_HooksWaitForLaggingListener(benchmark::State& state) {
  using namespace std::chrono;
  const auto waiting = state.range(0) ? platform::x11::Waiting::PointerFrozen : platform::x11::Waiting::Normal;
  const microseconds lag(state.range(1));
  platform::x11::listener_started();
  platform::x11::hooks_report(true, true);
  std::uint32_t time = 1;
  double waited_us = 0, ahead = 0;
  for (auto _ : state) {
    StampedEvent release{time, false, 8, false}, press{time + 1, false, 8, true};
    { OrderedDelivery in_order(InputSource::Hooks, release); }
    auto sent = steady_clock::now();
    std::thread listener([&] {
      std::this_thread::sleep_until(sent + lag);
      { OrderedDelivery in_order(InputSource::Listener, release); }
      { OrderedDelivery in_order(InputSource::Listener, press); }
    });
    bool listener_done = false;
    {
      OrderedDelivery in_order(InputSource::Hooks, press, waiting);
      auto waited = steady_clock::now() - sent;
      waited_us += static_cast<double>(duration_cast<microseconds>(waited).count());
      listener_done = waited >= lag;
    }
    listener.join();
    if (!listener_done) ahead += 1;
    time += 2;
  }
  state.counters["waited_us"] = benchmark::Counter(waited_us, benchmark::Counter::kAvgIterations);
  state.counters["ahead_of_listener"] = benchmark::Counter(ahead, benchmark::Counter::kAvgIterations);
  platform::x11::hooks_report(false, false);
  platform::x11::listener_stopped();
}
BENCHMARK(BM_HooksWaitForLaggingListener)
    ->ArgNames({"frozen", "lag_us"})
    ->ArgsProduct({{0, 1}, {2000, 20000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
