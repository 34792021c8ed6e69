#pragma once
#include <cstdint>
#include <vector>

namespace platform {

// An icon as encoded PNG bytes; each backend decodes it the way its toolkit
// wants. An image that does not decode leaves the window or tray without icon.
struct Image {
  std::vector<std::uint8_t> png;
};

}  // namespace platform
