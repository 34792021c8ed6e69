#pragma once
// What the window (UI process) and its web process extension tell each
// other about navigations of the page itself, as opposed to its frames.
// Each message carries one URL as a GVariant string.

namespace platform::gtk::frame_messages {

// Window -> extension: the page itself must not load this address. Sent
// before the navigation is let go, so it arrives before the load begins.
// A new web process gets the list of them as its initialization data
// (a GVariant "as").
inline constexpr char kRefused[] = "nuvra-refused";

// Extension -> window: the extension runs in this page's web process.
inline constexpr char kReady[] = "nuvra-frames-ready";

// Extension -> window: the page itself was about to request a refused
// address; the request was stopped before anything was sent.
inline constexpr char kPageStopped[] = "nuvra-page-stopped";

}  // namespace platform::gtk::frame_messages
