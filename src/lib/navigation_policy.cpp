#include "lib/navigation_policy.hpp"

#include <optional>
#include <utility>

#include "lib/native_signin_start.hpp"
#include "lib/same_origin.hpp"
#include "oauth/begin.hpp"
#include "ptt/ptt.hpp"
#include "state/app_state.hpp"

namespace lib {

NavigationPolicy::NavigationPolicy(platform::AppHandle app, url::Url main_url,
                                   std::shared_ptr<BrowserHandOff> browser)
    : app_(std::move(app)), main_url_(std::move(main_url)), browser_(std::move(browser)) {}

bool NavigationPolicy::operator()(const platform::NavigationRequest& request) const {
  auto target = url::Url::parse(request.url);
  // Nothing the window could show; keep the current page.
  if (!target) return false;

  if (request.maybe_from_frame) {
    // A frame might be asking: never the page's own addresses, and the
    // browser only after a user's action.
    if (target->scheme() == "about" || is_same_origin(*target, main_url_)) return allows(request.url);
    return request.user_activation != 0 && passes_origin_step(*target, request.user_activation);
  }
  // The service's own addresses count only when its own documents ask.
  if (request.from_other_origin && is_same_origin(*target, main_url_)) return allows(request.url);
  if (!passes_origin_step(*target, request.user_activation)) return false;

  if (is_native_signin_start(*target)) {
    oauth::begin(app_);
    return false;
  }

  if (target->pathname() != kCapturePath) return true;
  handle_capture_request(*target);
  return false;
}

bool NavigationPolicy::allows(const std::string& target_text) const {
  auto target = url::Url::parse(target_text);
  if (!target) return false;
  if (target->scheme() != "about" && !is_same_origin(*target, main_url_)) return false;
  return !is_native_signin_start(*target) && target->pathname() != kCapturePath;
}

bool NavigationPolicy::passes_origin_step(const url::Url& target, std::uint64_t user_activation) const {
  const std::string scheme = target.scheme();
  if (scheme == "about") return true;
  if (is_same_origin(target, main_url_)) return true;
  if (scheme == "http" || scheme == "https") (void)browser_->open(target.href(), user_activation);
  return false;
}

void NavigationPolicy::handle_capture_request(const url::Url& target) const {
  std::optional<std::string> token;
  bool capture = false;
  for (auto& [name, value] : url::form::parse(target.query().value_or(""))) {
    if (name == "token") {
      token = std::move(value);
    } else if (name == "capture") {
      capture = value == "1";
    }
  }

  auto state = state::AppState::of(app_);
  if (token) {
    if (state->is_capturing()) {
      ptt::handle_token(app_, *state, *token, true);
    } else {
      ptt::bind_from_web(app_, *token);
    }
  } else if (capture) {
    state->begin_capture(app_);
  }
}

}  // namespace lib
