/*
 * Turns raw bytes into URL-safe text: random_token encodes fresh random bytes and code_challenge a
 * SHA-256 digest, both through base64url.
 */
#include "oauth/tokens.hpp"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdint>
#include <vector>

#include "text/base64.hpp"

namespace oauth {

std::string base64url(std::string_view bytes) {
  return text::encode_base64url({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

platform::Result<std::string> random_token(std::size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  // An empty request skips the generator and yields an empty string; RAND_bytes reports success
  // only as 1, so any other result discards the buffer.
  if (bytes > 0 && RAND_bytes(buffer.data(), static_cast<int>(bytes)) != 1)
    return platform::failure("no secure random source is available");
  return base64url(std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()));
}

std::string code_challenge(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64url(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

}  // namespace oauth
