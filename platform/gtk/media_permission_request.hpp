#pragma once
// Answers a web view's permission requests by the rules every backend
// shares: WebKitGTK denies a request nobody answers, so without this no page
// gets the microphone.
#include <webkit2/webkit2.h>

#include <memory>

#include "../common/media_permission.hpp"

namespace platform::gtk {

// Main thread. `permissions` is kept alive by the view's signal handler.
void answer_permission_requests(WebKitWebView* view, std::shared_ptr<MediaPermissions> permissions);

}  // namespace platform::gtk
