#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// One code point read from UTF-8 bytes.
struct Utf8Sequence {
  // U+FFFD where the bytes are ill-formed.
  char32_t code_point;
  // The bytes read: the whole sequence, or the maximal ill-formed subpart
  // (at least one byte).
  std::size_t length;
  bool valid;
};

// Reads the sequence starting at `pos` (before the end of `s`) as RFC 3629
// UTF-8: overlong forms, surrogates and values past U+10FFFF are ill-formed.
Utf8Sequence decode_utf8_at(std::string_view s, std::size_t pos);

// Well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool is_valid_utf8(std::string_view s);

// `bytes` as valid UTF-8: each maximal ill-formed subpart becomes U+FFFD,
// the way browsers decode.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace text
