#include "lib/new_window_policy.hpp"

#include "url/url.hpp"

namespace lib {

void handle_new_window_request(BrowserHandOff& browser, const platform::NavigationRequest& request) {
  auto parsed = url::Url::parse(request.url);
  if (!parsed) return;
  const std::string scheme = parsed->scheme();
  if (scheme != "http" && scheme != "https") return;
  (void)browser.open(parsed->href(), request.user_activation, BrowserHandOff::Without::Refused);
}

}  // namespace lib
