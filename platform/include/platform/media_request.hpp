#pragma once
#include <string>

namespace platform {

// One permission request as a web view reports it. An engine may ask for
// several kinds at once (audio and video for one getUserMedia call).
struct MediaRequest {
  // The requesting document's origin, or its URL, as the engine gives it.
  std::string origin;
  // True when the request comes from the window's top-level document, false
  // for a frame. An engine that does not say which document asks (WebKitGTK)
  // gives true and its top-level page as the origin; its own rules still keep
  // frames of other origins from asking unless the page delegates it to them
  // (a frame's allow attribute).
  bool top_document = false;
  bool microphone = false;
  bool camera = false;
  bool screen = false;
  // Any other feature (location, notifications, pointer lock, MIDI...).
  bool other = false;
};

}  // namespace platform
