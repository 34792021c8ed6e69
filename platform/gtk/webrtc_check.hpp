#pragma once
// A voice room needs RTCPeerConnection. Once per run, the first page that
// loads is asked whether the engine offers it; where it does not, one line
// on standard error says so.
#include <webkit2/webkit2.h>

namespace platform::gtk {

// Main thread: watches the view's loads until the first one has finished.
void report_missing_webrtc_once(WebKitWebView* view);

}  // namespace platform::gtk
