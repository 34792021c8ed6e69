#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/image.hpp"
#include "platform/result.hpp"

namespace platform {

// A navigation of the top-level document, or a request for a new window, as
// the backend saw it. Converts from and to its address, so that handlers and
// callers that need only the address stay as they are.
struct NavigationRequest {
  NavigationRequest(std::string url_, std::uint64_t user_activation_ = 0)
      : url(std::move(url_)), user_activation(user_activation_) {}
  NavigationRequest(const char* url_) : url(url_) {}
  operator const std::string&() const { return url; }

  std::string url;
  // 0 when no user action (a click, a key) led to it; otherwise a number
  // that is the same for everything one action led to and larger for each
  // later action.
  std::uint64_t user_activation = 0;
  // True when the backend cannot tell whether the page itself or a frame
  // inside it navigates: then it must get nothing that only the page may have.
  bool maybe_from_frame = false;
  // True when the engine says that a document of another origin than the
  // target's asked for it (a frame of another origin sending the page to the
  // service's own address), or cannot say who asked.
  bool from_other_origin = false;
};

struct WindowConfig {
  std::string label;
  std::string title;
  // Absolute URL of the first page.
  std::string url;
  double width = 800;
  double height = 600;
  double min_width = 0;
  double min_height = 0;
  // Runs at the creation of every top-level document, before the page's own
  // scripts, after the platform's own page-command bridge.
  std::string initialization_script;
  // Asked on the main thread before every top-level navigation, the first
  // load included: true lets it go ahead, false cancels it.
  // Navigations of frames inside the page are not put to it where the
  // backend can tell them from the page's own (see maybe_from_frame).
  std::function<bool(const NavigationRequest& request)> on_navigation;
  // Says, without doing anything, whether on_navigation would let `url`
  // load. Where it is given, a backend that cannot yet tell the page from
  // a frame when it is asked may use it instead: what it allows loads
  // without on_navigation, what it refuses goes ahead until it turns out to
  // be the page's own, is stopped there before anything is sent, and only
  // then goes to on_navigation. Frames load whatever it says.
  std::function<bool(const std::string& url)> allows_navigation;
  // A page asked for a new top-level window (a link with a target, a
  // scripted pop-up). The platform never opens one; this decides what else
  // happens with the address.
  std::function<void(const NavigationRequest& request)> on_new_window;
  std::optional<Image> icon;
  // Said on the page the platform shows when the first page cannot be
  // loaded: what the program knows about why (a refused address in the
  // settings). Empty: nothing more to say.
  std::string load_failure_note;
};

// A top-level window with a web view. Every operation may be called from any
// thread; those that touch the toolkit are carried out on the main thread and
// do not wait for it.
class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;
  virtual Result<> show() = 0;
  virtual Result<> hide() = 0;
  // Restores the window from the minimized state.
  virtual Result<> unminimize() = 0;
  virtual Result<> set_focus() = 0;
  // Evaluates a script in the current top-level document. Never waits for
  // the page; the script's own errors are not reported.
  virtual Result<> eval(std::string script) = 0;
  // Loads `url` as the page, as an address of one use: neither it nor its
  // answer is kept in the web view's disk cache.
  virtual Result<> navigate(std::string url) = 0;
  virtual bool is_visible() const = 0;
};

struct WindowEvent {
  enum class Kind { CloseRequested, Focused, Unfocused, Resized, Moved, Destroyed };
  Kind kind;
  // Only meaningful for CloseRequested: keeps the window open.
  bool close_prevented = false;
  void prevent_close() { close_prevented = true; }
};

}  // namespace platform
