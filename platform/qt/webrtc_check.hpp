#pragma once
// A voice room needs RTCPeerConnection. Once per run, the first page that
// loads is asked whether the engine offers it; where it does not, one line
// on standard error says so.
class QWebEnginePage;

namespace platform::qt {

// Main thread: call after a page has loaded.
void report_missing_webrtc_once(QWebEnginePage* page);

}  // namespace platform::qt
