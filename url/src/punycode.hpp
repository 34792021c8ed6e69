#pragma once
// Punycode (RFC 3492), the encoding behind "xn--" labels.
#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

// Encodes one label (without the "xn--" prefix); nullopt on overflow.
std::optional<std::string> punycode_encode(std::u32string_view label);

// Decodes one label given without the "xn--" prefix; nullopt when it is not
// valid Punycode.
std::optional<std::u32string> punycode_decode(std::string_view encoded);

}  // namespace url::detail
