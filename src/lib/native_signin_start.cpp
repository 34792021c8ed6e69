#include "lib/native_signin_start.hpp"

#include <array>
#include <string_view>

namespace lib {

bool is_native_signin_start(const url::Url& target) {
  if (target.has_opaque_path()) return false;
  static constexpr std::array<std::string_view, 3> kSegments{"oidc", "google", "start"};
  std::size_t matched = 0;
  for (const auto& segment : target.path_segments()) {
    if (segment.empty()) continue;
    if (matched == kSegments.size() || segment != kSegments[matched]) return false;
    ++matched;
  }
  return matched == kSegments.size();
}

}  // namespace lib
