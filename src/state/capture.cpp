#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "lib/bring_forward.hpp"
#include "lib/eval.hpp"
#include "ptt/snippets.hpp"
#include "state/app_state.hpp"

namespace state {

bool AppState::is_capturing() {
  std::lock_guard lock(capture_mutex);
  return capture.has_value();
}

void AppState::begin_capture(const platform::AppHandle& app) {
  {
    std::lock_guard lock(ignore_mutex);
    ignore_until_release.reset();
  }
  auto now = clock->now();
  {
    std::lock_guard lock(capture_mutex);
    capture = CaptureMode{now};
  }
  // The user picks the key while looking at the page; failures do not matter.
  lib::bring_main_window_forward(app);
  lib::eval(app, std::string(ptt::snippets::CAPTURING));
}

void AppState::cancel_capture(const platform::AppHandle& app) {
  std::optional<CaptureMode> was;
  {
    std::lock_guard lock(capture_mutex);
    was = std::exchange(capture, std::nullopt);
  }
  {
    std::lock_guard lock(ignore_mutex);
    ignore_until_release.reset();
  }
  if (was) lib::eval(app, std::string(ptt::snippets::CANCELLED));
}

}  // namespace state
