#pragma once
#include <memory>

#include "lib/browser_hand_off.hpp"
#include "platform/window.hpp"

namespace lib {

// A page asked for a new top-level window. The program never opens one:
// web addresses go to the user's browser within `browser`'s limit (only
// after a user action), anything else is dropped.
void handle_new_window_request(BrowserHandOff& browser, const platform::NavigationRequest& request);

}  // namespace lib
