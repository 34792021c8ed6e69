#pragma once
// Counts scripts handed to web views whose evaluation has not come back yet,
// so that the way out can let them finish.
#include <atomic>
#include <memory>
#include <utility>

namespace platform {

class ScriptTracker : public std::enable_shared_from_this<ScriptTracker> {
 public:
  // One script on its way: counted from start() until the ticket finishes
  // or is destroyed, whichever comes first, so a script dropped on any path
  // stops counting with it.
  class Ticket {
   public:
    Ticket() = default;
    Ticket(Ticket&& other) noexcept : tracker_(std::exchange(other.tracker_, nullptr)) {}
    Ticket& operator=(Ticket&& other) noexcept {
      if (this != &other) {
        finish();
        tracker_ = std::exchange(other.tracker_, nullptr);
      }
      return *this;
    }
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket() { finish(); }

    // The evaluation has come back (or never will).
    void finish() {
      if (auto tracker = std::exchange(tracker_, nullptr)) tracker->in_flight_.fetch_sub(1);
    }

   private:
    friend class ScriptTracker;
    explicit Ticket(std::shared_ptr<ScriptTracker> tracker) : tracker_(std::move(tracker)) {
      tracker_->in_flight_.fetch_add(1);
    }
    std::shared_ptr<ScriptTracker> tracker_;
  };

  // The tracker is owned by a shared_ptr.
  Ticket start() { return Ticket(shared_from_this()); }
  bool idle() const { return in_flight_.load() <= 0; }

 private:
  std::atomic<int> in_flight_{0};
};

using ScriptTicket = ScriptTracker::Ticket;

}  // namespace platform
