#pragma once
// The page may send addresses to the user's browser, but not as a flood: one
// hand-off per user action, and a few now and then without one (none for
// new windows, as a browser blocks pop-ups).
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace lib {

class BrowserHandOff {
 public:
  using Clock = std::chrono::steady_clock;
  // Without a user action: at most kBurst at once, then one more every
  // kRefill.
  static constexpr int kBurst = 2;
  static constexpr Clock::duration kRefill = std::chrono::seconds(5);

  // `open` hands one address to the browser; `now` is the clock.
  explicit BrowserHandOff(std::function<void(const std::string& url)> open = default_open,
                          std::function<Clock::time_point()> now = Clock::now);

  // What becomes of an address that no unused user action led to.
  enum class Without { RateLimited, Refused };

  // Opens `url` in the browser unless the limit says no. `user_activation`
  // as in platform::NavigationRequest. True when it was handed on. A run of
  // refusals writes one line to standard error.
  bool open(const std::string& url, std::uint64_t user_activation, Without without = Without::RateLimited);

 private:
  static void default_open(const std::string& url);
  bool allowed(std::uint64_t user_activation, Without without);

  std::function<void(const std::string&)> open_;
  std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  std::uint64_t last_activation_used_ = 0;
  double tokens_ = kBurst;
  Clock::time_point refilled_at_{};
  bool refusals_reported_ = false;
};

}  // namespace lib
