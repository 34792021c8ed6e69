#include "oauth/http_error.hpp"

#include "text/trim.hpp"
#include "text/utf8.hpp"

namespace oauth {

platform::Error http_error(const net::Failure& failure) {
  if (failure.kind == net::Failure::Kind::Status) {
    const std::string body = text::decode_utf8_lossy(failure.body);
    return platform::Error{"server returned HTTP " + std::to_string(failure.status) + ": " +
                           std::string(text::trim(body))};
  }
  return platform::Error{failure.message};
}

}  // namespace oauth
