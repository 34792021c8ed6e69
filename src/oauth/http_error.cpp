#include "oauth/http_error.hpp"

#include "oauth/lossy_utf8.hpp"
#include "text/trim.hpp"

namespace oauth {

platform::Error http_error(const net::Failure& failure) {
  if (failure.kind == net::Failure::Kind::Status) {
    const std::string body = decode_utf8_lossy(failure.body);
    return platform::Error{"server returned HTTP " + std::to_string(failure.status) + ": " +
                           std::string(text::trim(body))};
  }
  return platform::Error{failure.message};
}

}  // namespace oauth
