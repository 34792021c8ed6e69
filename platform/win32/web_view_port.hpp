#pragma once
// What the window host needs from a web view, so that the host (window,
// messages, queue) is the same whether WebView2 or a test's stand-in sits
// inside it.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "../common/media_permission.hpp"
#include "platform/result.hpp"

namespace platform::win32 {

// A top-level navigation as the engine announces it. The engine does not
// say who started it: the page, a frame inside it, or the user.
struct StartingNavigation {
  StartingNavigation(std::string url_) : url(std::move(url_)) {}
  StartingNavigation(const char* url_) : url(url_) {}
  std::string url;
  bool user_initiated = false;
  // The same for a navigation and the redirects it follows.
  std::uint64_t id = 0;
  bool redirected = false;
};

// Called on the main thread by the web view.
struct WebViewEvents {
  // Before each top-level navigation: true lets it go ahead.
  std::function<bool(const StartingNavigation& navigation)> navigation_starting;
  // A page asked for a new window; `user_initiated` as the engine tells it.
  std::function<void(const std::string& url, bool user_initiated)> new_window_requested;
  // A text the top document posted (the page-command bridge), with that
  // document's address.
  std::function<void(const std::string& text, const std::string& source)> message_received;
  // A top-level navigation ended; `reason` says why one failed. Loads that
  // were cancelled (by navigation_starting or a newer navigation) are not
  // reported.
  std::function<void(bool success, const std::string& reason)> navigation_completed;
  // The engine lost the page's renderer (the page must be loaded again) or
  // its browser process (this web view is dead: a new one must be made).
  enum class Failure { Renderer, Browser };
  std::function<void(Failure failure)> process_failed;
  // F5 or Ctrl+R inside the web view.
  std::function<void()> reload_key;
  // The rules the page's and its frames' permission requests are decided by.
  std::shared_ptr<MediaPermissions> media_permissions;
};

class WebViewPort {
 public:
  virtual ~WebViewPort() = default;
  virtual Result<> navigate(const std::string& url) = 0;
  // `finished` runs on the main thread once the evaluation has come back
  // (or failed); never when this returns an error.
  virtual Result<> execute_script(const std::string& script, std::function<void()> finished) = 0;
  virtual Result<> reload() = 0;
  // Shows `html` as a page of its own; its load is reported like any other,
  // and its navigation_starting carries no address of the service.
  virtual Result<> show_html(const std::string& html) = 0;
  virtual void set_bounds(const RECT& client) = 0;
  virtual void focus() = 0;
  // The window moved: popups (a <select>'s list) open in the right place.
  virtual void parent_moved() = 0;
};

// Starts a web view inside `parent` whose every top-level document runs
// `document_script` first. Reports exactly once through `done`, on the main
// thread, possibly before returning. An error returned here means `done`
// is never called.
using WebViewStarter = std::function<Result<>(
    HWND parent, const std::string& document_script, WebViewEvents events,
    std::function<void(Result<std::unique_ptr<WebViewPort>>)> done)>;

}  // namespace platform::win32
