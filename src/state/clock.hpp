#pragma once
#include <chrono>

namespace state {

// The monotonic time source of captures. The product uses the steady clock;
// tests substitute one they move by hand.
class Clock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual time_point now() const = 0;
};

class SteadyClock final : public Clock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace state
