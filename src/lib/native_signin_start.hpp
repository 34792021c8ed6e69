#pragma once
#include "url/url.hpp"

namespace lib {

// The service's address for starting a Google sign-in: its path segments,
// empty ones dropped, are exactly "oidc", "google", "start" (percent-encoded
// form, case-sensitive). Query and fragment do not matter; a URL without
// path segments (an opaque path such as "about:blank") never is.
bool is_native_signin_start(const url::Url& target);

}  // namespace lib
