#pragma once
// UTF-8 conversions the parser needs: decoding that never fails (ill-formed
// sequences become U+FFFD, as browsers decode) and encoding of scalar values.
#include <string>
#include <string_view>

namespace url::detail {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes `bytes`, replacing each maximal ill-formed subpart with U+FFFD.
std::u32string decode_utf8(std::string_view bytes);

// Appends the UTF-8 form of `code_point` (a surrogate becomes U+FFFD).
void append_utf8(std::string& out, char32_t code_point);

std::string encode_utf8(std::u32string_view code_points);

}  // namespace url::detail
