#include "lib/app_config.hpp"

#include <cstddef>

#include <nuvra/build_config.hpp>

// icons/icon.png, embedded by the build.
extern const unsigned char nuvra_icon_png[];
extern const std::size_t nuvra_icon_png_size;

namespace lib {

platform::AppConfig compiled_app_config() {
  platform::AppConfig config;
  config.identifier = nuvra::build::kAppIdentifier;
  config.product_name = nuvra::build::kProductName;
  config.version = nuvra::build::kVersion;
  config.default_window_icon =
      platform::Image{{nuvra_icon_png, nuvra_icon_png + nuvra_icon_png_size}};
  return config;
}

}  // namespace lib
