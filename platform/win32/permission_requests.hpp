#pragma once
// WebView2's permission requests, decided by the rules every backend shares.
// WebView2's own prompt would keep a "Block" in the profile for good; here
// every request is answered by the rules and nothing is saved in the profile.
#include <WebView2.h>

#include <memory>

#include "../common/media_permission.hpp"

namespace platform::win32 {

// Main thread: decides the page's requests, and stops every request of a
// frame at the frame (refused, never reaching the page's handler). Screen
// capture, which WebView2 raises as an event of its own, takes the same
// rules before the runtime's own picker shows.
HRESULT attach_permission_requests(ICoreWebView2* view, std::shared_ptr<MediaPermissions> permissions);

// Main thread: answers one request, at once or, after a question, through a
// deferral. `from_frame` marks a request raised on a frame.
void answer_permission_request(ICoreWebView2PermissionRequestedEventArgs* args, bool from_frame,
                               MediaPermissions& permissions);

// Main thread: lets one screen capture go ahead, or cancels it, by the rules.
void answer_screen_capture(ICoreWebView2ScreenCaptureStartingEventArgs* args, MediaPermissions& permissions);

}  // namespace platform::win32
