#include "lib/browser_hand_off.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/system.hpp"

namespace lib {

BrowserHandOff::BrowserHandOff(std::function<void(const std::string&)> open,
                               std::function<Clock::time_point()> now)
    : open_(std::move(open)), now_(std::move(now)), refilled_at_(now_()) {}

void BrowserHandOff::default_open(const std::string& url) {
  // A browser that cannot be started leaves the window where it is.
  (void)platform::open_in_browser(url);
}

bool BrowserHandOff::allowed(std::uint64_t user_activation, Without without) {
  // Everything else one click led to (a script opening more windows from
  // the same handler) gets nothing.
  if (user_activation > last_activation_used_) {
    last_activation_used_ = user_activation;
    return true;
  }
  if (user_activation != 0 || without == Without::Refused) return false;
  const Clock::time_point now = now_();
  tokens_ = std::min<double>(kBurst, tokens_ + std::chrono::duration<double>(now - refilled_at_) /
                                                   std::chrono::duration<double>(kRefill));
  refilled_at_ = now;
  if (tokens_ < 1) return false;
  tokens_ -= 1;
  return true;
}

bool BrowserHandOff::open(const std::string& url, std::uint64_t user_activation, Without without) {
  {
    std::lock_guard lock(mutex_);
    if (!allowed(user_activation, without)) {
      if (!std::exchange(refusals_reported_, true)) {
        std::fputs("not opened in the browser: the page asked for more addresses than user actions allow\n", stderr);
        std::fflush(stderr);
      }
      return false;
    }
    refusals_reported_ = false;
  }
  open_(url);
  return true;
}

}  // namespace lib
