#pragma once
// The random secrets of one sign-in flow and their PKCE form.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace oauth {

// `bytes` bytes from the operating system's entropy (OpenSSL's generator) as
// base64url without padding: 4n/3 characters rounded up. Fails rather than
// ever issue a guessable token.
platform::Result<std::string> random_token(std::size_t bytes);

// RFC 4648 section 5 alphabet, no "=" padding.
std::string base64url(std::string_view bytes);

// PKCE "S256": base64url(SHA-256(verifier's ASCII text)), 43 characters.
std::string code_challenge(std::string_view verifier);

}  // namespace oauth
