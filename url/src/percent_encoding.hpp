#pragma once
// Percent-encode sets and percent-decoding.
#include <string>
#include <string_view>

namespace url::detail {

enum class EncodeSet {
  kC0Control,
  kFragment,
  kQuery,
  kSpecialQuery,
  kPath,
  kUserinfo,
  kComponent,
  kFormUrlencoded,
};

bool in_encode_set(char32_t code_point, EncodeSet set);

// Appends `code_point` as its UTF-8 bytes, each escaped as %XX when the code
// point belongs to `set`.
void append_percent_encoded(std::string& out, char32_t code_point, EncodeSet set);

// Appends the bytes of `bytes`, escaping every byte that belongs to `set`
// (bytes 0x80 and above always do); with `space_as_plus` a space becomes "+".
void append_percent_encoded_bytes(std::string& out, std::string_view bytes, EncodeSet set,
                                  bool space_as_plus = false);

// "%XX" with two hex digits becomes that byte; anything else is kept.
std::string percent_decode(std::string_view bytes);

bool is_ascii_hex_digit(char32_t c);
int hex_digit_value(char32_t c);

}  // namespace url::detail
