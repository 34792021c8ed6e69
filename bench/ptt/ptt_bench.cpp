// The push-to-talk paths every input event of the desktop goes through,
// against a floor of what they cannot avoid: the state machine takes its
// locks one after another, the hook must answer at once.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "empty_call.hpp"
#include "platform/app.hpp"
#include "platform/headless.hpp"
#include "platform/input.hpp"
#include "ptt/ptt.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"
#include "suppress/suppress.hpp"

// Counts heap allocations so each benchmark can report how many it made.
namespace {
std::atomic<std::size_t> allocations{0};
}
// The replacement pairs malloc with free itself, which GCC cannot see.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// A running headless application with the state registered as start-up does.
// No main window: the page calls of a bound press cost nothing here, so the
// numbers are the state machine's own.
class BenchApp {
 public:
  BenchApp() {
    platform::Builder builder;
    builder.setup([](const platform::AppHandle& app) -> platform::Result<> {
      settings::Settings loaded{"https://voice.example.org", "mouse:1"};
      app.manage(std::make_shared<state::AppState>(loaded, "/nonexistent/settings.json"));
      return {};
    });
    platform::AppConfig config;
    config.identifier = "com.nuvra.parlora.bench";
    auto built = builder.build(config);
    if (!built) std::abort();
    loop_ = std::thread([app = std::move(*built)]() mutable { app.run(nullptr); });
    auto handle = platform::headless::wait_for_app();
    if (!handle) std::abort();
    app_.emplace(*handle);
  }
  ~BenchApp() {
    app_->exit(0);
    platform::headless::wait_for_exit();
    loop_.join();
  }
  const platform::AppHandle& app() const { return *app_; }

 private:
  std::optional<platform::AppHandle> app_;
  std::thread loop_;
};

BenchApp& bench_app() {
  static BenchApp app;
  return app;
}

void report_allocations(benchmark::State& state, std::size_t before) {
  state.counters["allocs_per_iter"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}

void BM_Baseline_ThreeMutexPairs(benchmark::State& state) {
  std::mutex a, b, c;
  for (auto _ : state) {
    { std::lock_guard l(a); benchmark::ClobberMemory(); }
    { std::lock_guard l(b); benchmark::ClobberMemory(); }
    { std::lock_guard l(c); benchmark::ClobberMemory(); }
  }
}
BENCHMARK(BM_Baseline_ThreeMutexPairs);

void BM_Baseline_EmptyCall(benchmark::State& state) {
  platform::input::MouseHookData data{0};
  for (auto _ : state) {
    empty_call(platform::input::kHcAction, platform::input::kWmMouseMove, &data);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Baseline_EmptyCall);

// What the listener and the hooks run: they keep the registered state.
void BM_HandleToken_Unbound(benchmark::State& state) {
  const auto& app = bench_app().app();
  auto registered = state::AppState::of(app);
  std::size_t before = allocations.load();
  bool pressed = true;
  for (auto _ : state) {
    ptt::handle_token(app, *registered, "key:RightBracket", pressed);
    pressed = !pressed;
  }
  report_allocations(state, before);
}
BENCHMARK(BM_HandleToken_Unbound);

// The entry that finds the state in the registry first (navigation requests).
void BM_HandleToken_Unbound_WithLookup(benchmark::State& state) {
  const auto& app = bench_app().app();
  std::size_t before = allocations.load();
  bool pressed = true;
  for (auto _ : state) {
    ptt::handle_token(app, "key:RightBracket", pressed);
    pressed = !pressed;
  }
  report_allocations(state, before);
}
BENCHMARK(BM_HandleToken_Unbound_WithLookup);

void BM_HandleToken_BoundPressRelease(benchmark::State& state) {
  const auto& app = bench_app().app();
  auto registered = state::AppState::of(app);
  std::size_t before = allocations.load();
  for (auto _ : state) {
    ptt::handle_token(app, *registered, "mouse:1", true);
    ptt::handle_token(app, *registered, "mouse:1", false);
  }
  report_allocations(state, before);
}
BENCHMARK(BM_HandleToken_BoundPressRelease);

void BM_MouseHook_PassOnMotion(benchmark::State& state) {
  suppress::start(bench_app().app());
  platform::input::MouseHookData data{0};
  // Through a pointer, as the system calls it.
  platform::input::MouseHookProc proc = &suppress::mouse_hook;
  benchmark::DoNotOptimize(proc);
  std::size_t before = allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(proc(platform::input::kHcAction, platform::input::kWmMouseMove, data));
  }
  report_allocations(state, before);
}
BENCHMARK(BM_MouseHook_PassOnMotion);

}  // namespace

BENCHMARK_MAIN();
