#include "lib/main_window.hpp"

#include <nuvra/build_config.hpp>

#include "lib/desktop_tweaks_script.hpp"
#include "lib/navigation_policy.hpp"
#include "lib/new_window_policy.hpp"
#include "main_window/label.hpp"
#include "state/app_state.hpp"

namespace lib {

std::expected<url::Url, url::ParseError> main_url(const std::string& base_url) {
  return url::Url::parse(base_url + "/parlora");
}

platform::Result<> create_main_window(const platform::AppHandle& app) {
  auto state = state::AppState::of(app);
  auto url = main_url(state->base_url());
  if (!url) return platform::failure(url.error().message);

  platform::WindowConfig config;
  config.label = main_window::kLabel;
  config.title = nuvra::build::kProductName;
  config.url = url->href();
  config.width = 1280;
  config.height = 820;
  config.min_width = 960;
  config.min_height = 620;
  config.initialization_script = std::string(desktop_tweaks_script());
  auto browser = std::make_shared<BrowserHandOff>();
  NavigationPolicy policy(app, *url, browser);
  config.on_navigation = policy;
  config.allows_navigation = [policy](const std::string& target) { return policy.allows(target); };
  config.on_new_window = [browser](const platform::NavigationRequest& request) {
    handle_new_window_request(*browser, request);
  };
  config.icon = app.default_window_icon();
  if (state->address_note) config.load_failure_note = *state->address_note;

  auto window = app.create_window(std::move(config));
  if (!window) return std::unexpected(window.error());
  return (*window)->show();
}

}  // namespace lib
