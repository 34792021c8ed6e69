#pragma once
#include "platform/app.hpp"

namespace oauth {

// Starts a sign-in flow on a worker thread of its own, unless one is running:
// then it only tells the user so, in a modal dialog, and returns once it is
// dismissed; while that dialog is open, further starts do nothing. Called on the UI thread; returns without waiting for the flow.
void begin(platform::AppHandle app);

}  // namespace oauth
