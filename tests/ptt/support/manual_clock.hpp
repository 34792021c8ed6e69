#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

#include "state/clock.hpp"

// A monotonic clock that moves only when a test moves it.
class ManualClock final : public state::Clock {
 public:
  time_point now() const override { return time_point(std::chrono::nanoseconds(ns_.load())); }
  void advance(std::chrono::nanoseconds by) { ns_ += by.count(); }

 private:
  std::atomic<std::int64_t> ns_{1'000'000'000'000};
};
