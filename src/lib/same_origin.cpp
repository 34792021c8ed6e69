#include "lib/same_origin.hpp"

#include <cstdint>
#include <optional>

namespace lib {
namespace {

std::optional<std::uint16_t> effective_port(const url::Url& u) {
  if (auto port = u.port()) return port;
  const std::string scheme = u.scheme();
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return std::nullopt;
}

}  // namespace

bool is_same_origin(const url::Url& a, const url::Url& b) {
  return a.scheme() == b.scheme() && a.host() == b.host() && effective_port(a) == effective_port(b);
}

}  // namespace lib
