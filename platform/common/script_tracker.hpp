#pragma once
// Counts scripts handed to web views whose evaluation has not come back yet,
// so that the way out can let them finish.
#include <atomic>

namespace platform {

class ScriptTracker {
 public:
  void started() { in_flight_.fetch_add(1); }
  void finished() { in_flight_.fetch_sub(1); }
  bool idle() const { return in_flight_.load() <= 0; }

 private:
  std::atomic<int> in_flight_{0};
};

}  // namespace platform
