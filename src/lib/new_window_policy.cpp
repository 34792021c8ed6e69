#include "lib/new_window_policy.hpp"

#include "platform/system.hpp"
#include "url/url.hpp"

namespace lib {

void handle_new_window_request(const std::string& target) {
  auto parsed = url::Url::parse(target);
  if (!parsed) return;
  const std::string scheme = parsed->scheme();
  if (scheme != "http" && scheme != "https") return;
  (void)platform::open_in_browser(parsed->href());
}

}  // namespace lib
