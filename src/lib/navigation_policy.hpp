#pragma once
#include <memory>
#include <string>

#include "lib/browser_hand_off.hpp"
#include "platform/app.hpp"
#include "platform/window.hpp"
#include "url/url.hpp"

namespace lib {

// The path a page navigates to in order to drive binding capture. Always at
// the root, whatever path prefix the base URL has.
inline constexpr char kCapturePath[] = "/__nuvra_ptt_capture";

// Decides every top-level navigation of the main window: true lets it load.
// Keeps the window on the service's origin (other web addresses go to the
// browser, other schemes nowhere) and turns the capture path into capture
// requests. What goes to the browser passes `browser`'s limit, which the
// window's new-window requests share.
class NavigationPolicy {
 public:
  NavigationPolicy(platform::AppHandle app, url::Url main_url,
                   std::shared_ptr<BrowserHandOff> browser = std::make_shared<BrowserHandOff>());

  bool operator()(const platform::NavigationRequest& request) const;
  // What operator() would answer, without handing anything to the browser,
  // the sign-in or the capture: true for the targets it only lets load.
  bool allows(const std::string& target) const;

 private:
  // False when the target is handled here and must not load.
  bool passes_origin_step(const url::Url& target, std::uint64_t user_activation) const;
  void handle_capture_request(const url::Url& target) const;

  platform::AppHandle app_;
  url::Url main_url_;
  std::shared_ptr<BrowserHandOff> browser_;
};

}  // namespace lib
