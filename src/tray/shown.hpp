#pragma once
#include <atomic>
#include <functional>

#include "platform/app.hpp"

namespace tray {

// Whether a tray on the desktop shows the icon, as the platform last said.
// Registered with the application by tray::create.
struct Shown {
  enum class State { Unknown, Shown, NotShown };
  // Unknown until the platform's first answer (a few seconds at most).
  std::atomic<State> state{State::Unknown};
  std::atomic<bool> absence_reported{false};
  // Main thread only: what to do once the answer comes.
  std::function<void(const platform::AppHandle&, bool shown)> when_known;
};

// The platform's answer: recorded, and the first "not shown" is said once
// on stderr, because a close request then quits (see lib's window events).
// Runs what when_known waited for.
void on_shown_changed(const platform::AppHandle& app, bool shown);

// Unknown before the platform's first answer; Shown where no tray was
// asked for.
Shown::State icon_state(const platform::AppHandle& app);

// Main thread: runs `then` once the platform has answered, at once when it
// has; a later call before the answer replaces an earlier one.
void once_known(const platform::AppHandle& app, std::function<void(const platform::AppHandle&, bool shown)> then);

}  // namespace tray
