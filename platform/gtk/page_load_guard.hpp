#pragma once
// Telling the page itself from the frames inside it. WebKitGTK asks the same
// navigation policy for both and does not say which is which; a web process
// extension, compiled into this program, sees each request just before it
// leaves and knows whether it is the page's own. Navigations the window
// refuses are let go with their address marked; the extension stops the
// page's own request for a marked address and reports it, while a frame's
// goes ahead.
#include <webkit2/webkit2.h>

#include <string>

namespace platform::gtk {

// Main thread, once per context, before its first web view: deploys the
// extension (page_load_guard_module.hpp) and points the context at it. Without it a line goes to
// standard error and page_load_guard_active stays false.
void install_page_load_guard(WebKitWebContext* context);

// Main thread: true once the extension has reported from this view's
// current web process.
bool page_load_guard_active(WebKitWebView* view);

// Main thread: the view's web process has ended; the guard is inactive until
// its next process reports.
void forget_page_load_guard(WebKitWebView* view);

// What a message from the view's web process was.
struct GuardMessage {
  enum class Kind { NotOurs, Ready, PageStopped, Invoke } kind = Kind::NotOurs;
  // PageStopped: the stopped load's address; Invoke: the page command's text
  // as the top document posted it.
  std::string text;
  // PageStopped: false unless the engine said that a document of the page's
  // own origin, or the window itself, asked for it. A frame of another origin
  // that sends the page somewhere is told apart this way.
  bool from_own_origin = false;
};

// Main thread: called from the view's "user-message-received" handler.
GuardMessage take_page_load_guard_message(WebKitWebView* view, WebKitUserMessage* message);

// Main thread: the page itself must not load `uri`; its frames still may.
// Call it before letting the navigation go.
void refuse_page_load(WebKitWebView* view, const std::string& uri);

// Main thread: a user action leads to `uri`, so a frame of another origin
// may send the page there (without one, the extension stops that). Call it
// before letting the navigation go.
void allow_page_load_after_user_action(WebKitWebView* view, const std::string& uri);

}  // namespace platform::gtk
