#pragma once
// WebKitGTK 4.1 asks the same navigation policy for the main frame and for
// frames inside the page, and does not say which is which. A navigation whose
// address is the source of a frame element in the top document (or in a
// same-origin frame below it) is a frame loading, not the page navigating.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace platform::gtk {

// Looks at the current top document and calls `done` on the main thread,
// exactly once: true when `url` is what one of its frame elements loads.
// Gives up (false) when the page does not answer in time.
void check_frame_navigation(WebKitWebView* view, const std::string& url, std::function<void(bool)> done);

}  // namespace platform::gtk
