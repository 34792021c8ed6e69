#pragma once
// The waits between tries of a page that failed to load: 1 s, then twice as
// long each time, never more than 30 s.
#include <algorithm>

namespace platform {

inline constexpr unsigned kLongestRetryDelaySeconds = 30;

// The wait before the next try after waiting `current` seconds (0: none yet).
constexpr unsigned next_retry_delay_seconds(unsigned current) {
  return current == 0 ? 1 : std::min(current * 2, kLongestRetryDelaySeconds);
}

}  // namespace platform
