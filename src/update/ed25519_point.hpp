#pragma once
#include <cstdint>
#include <span>

namespace update {

// True when the 32 bytes decode as a compressed Edwards25519 point by the
// rules of RFC 8032 (5.1.3): y below the field prime, x^2 = (y^2 - 1) /
// (d y^2 + 1) has a root, and x = 0 is not paired with the sign bit.
// OpenSSL accepts any 32 bytes as an Ed25519 public key, so the check is
// made here.
bool is_valid_ed25519_point(std::span<const std::uint8_t, 32> encoded);

}  // namespace update
