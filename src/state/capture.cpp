#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "main_window/bring_forward.hpp"
#include "main_window/eval.hpp"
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
    // Releases are not passed on during a capture, so a push running now
    // would never end: the page hears release() first. Under the capture
    // lock, no press can slip in between (handle_token holds it too).
    std::lock_guard ptt(ptt_mutex);
    if (std::exchange(ptt_state.pressed, false)) main_window::eval(app, ptt::snippets::kRelease);
  }
  // The user picks the key while looking at the page; failures do not matter.
  main_window::bring_forward(app);
  main_window::eval(app, ptt::snippets::kCapturing);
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
  if (was) main_window::eval(app, ptt::snippets::kCancelled);
}

}  // namespace state
