#pragma once
#include "net/http_client.hpp"
#include "platform/result.hpp"

namespace oauth {

// "server returned HTTP <status>: <trimmed body>" for an error status,
// otherwise the HTTP client's own description.
platform::Error http_error(const net::Failure& failure);

}  // namespace oauth
