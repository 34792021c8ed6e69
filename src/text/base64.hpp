#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// Standard base64 (RFC 4648, "+" and "/") read strictly: length a multiple
// of four, "=" padding required and only at the end, unused trailing bits of
// the last character zero, nothing else (no white space, no line breaks).
std::optional<std::vector<std::uint8_t>> decode_base64_strict(std::string_view text);

// Standard base64 with padding, one line.
std::string encode_base64(std::span<const std::uint8_t> bytes);

// URL-safe base64 (RFC 4648 section 5, "-" and "_") without "=" padding.
std::string encode_base64url(std::span<const std::uint8_t> bytes);

}  // namespace text
