// Compiled into each backend's library, beside the make_backend() it calls.
#include "platform/app.hpp"
#include "platform/backend.hpp"

namespace platform {

std::expected<App, BuildError> Builder::build(AppConfig config) {
  auto backend = make_backend();
  if (!backend) return std::unexpected(backend.error());
  (*backend)->invoke_handler = std::move(invoke_);
  (*backend)->setup_hook = std::move(setup_);
  (*backend)->window_event_handler = std::move(window_event_);
  (*backend)->config = std::move(config);
  return App(std::move(*backend));
}

}  // namespace platform
