#pragma once
// The start-up line of an engine that has no RTCPeerConnection.
#include <string>

namespace platform {

inline std::string webrtc_missing_line(const std::string& engine) {
  return "this build's web engine (" + engine +
         ") offers no RTCPeerConnection: voice rooms cannot connect in this window\n";
}

}  // namespace platform
