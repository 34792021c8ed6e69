#pragma once
// What the window (UI process) and its web process extension tell each
// other about navigations of the page itself, as opposed to its frames.
// Each message carries one GVariant string: a URL unless said otherwise.

namespace platform::gtk::frame_messages {

// Window -> extension: the page itself must not load this address. Sent
// before the navigation is let go, so it arrives before the load begins.
// A new web process gets the list of them as its initialization data
// (a GVariant "as").
inline constexpr char kRefused[] = "nuvra-refused";

// Window -> extension: a user action leads to this address. Only then may a
// document of another origin (a frame) send the page itself there; without
// one the extension stops that load as it stops a refused one.
inline constexpr char kAfterUserAction[] = "nuvra-after-user-action";

// Extension -> window: the extension runs in this page's web process.
inline constexpr char kReady[] = "nuvra-frames-ready";

// Extension -> window: the page itself was about to request a refused
// address, or a frame of another origin sent it somewhere without a user
// action; the request was stopped before anything was sent. Carries a
// GVariant "(ss)": the address and the request's Sec-Fetch-Site value
// ("" when it had none).
inline constexpr char kPageStopped[] = "nuvra-page-stopped";

// Extension -> window: one page-command message (the bridge's JSON text),
// posted by the top document. Frames have no way to post one: the function
// that sends it, kPostFunction, exists only in the top document's global
// object, and the bridge takes it from there before the page's own scripts run.
inline constexpr char kInvoke[] = "nuvra-invoke";
inline constexpr char kPostFunction[] = "__nuvraPost";

}  // namespace platform::gtk::frame_messages
