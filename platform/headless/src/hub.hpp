#pragma once
// One lock and one wake-up signal for all of the headless backend's state.
// Tests are not performance sensitive, and a single lock makes every wait
// ("until this record appears") a plain condition-variable wait. Product
// callbacks are always called with the lock released.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform::headless::detail {

using Clock = std::chrono::steady_clock;

struct Hub {
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t version = 0;
};

Hub& hub();

// Records a change and wakes every waiter. Call with hub().mutex held.
void touch();

inline Clock::time_point deadline_after(std::chrono::milliseconds timeout) {
  return Clock::now() + timeout;
}

// Waits, with hub().mutex held through `lock`, until `ready()` holds or the
// deadline passes; returns the last value of `ready()`.
template <class Ready>
bool wait_locked(std::unique_lock<std::mutex>& lock, Clock::time_point deadline, Ready ready) {
  return hub().changed.wait_until(lock, deadline, ready);
}

}  // namespace platform::headless::detail
