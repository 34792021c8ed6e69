/*
 * Escaping and unescaping of URL text, with in_encode_set as the one test both append functions
 * consult. One of them takes a code point and escapes all of its UTF-8 bytes, the other works on
 * raw bytes and can write a space as '+'. Decoding is independent of the sets and leaves '+'
 * alone.
 */
#include "percent_encoding.hpp"

#include "utf8.hpp"

namespace url::detail {

// From kQuery to kFormUrlencoded the sets grow, so each test adds characters and the smaller set
// returns before the next one; the order matters. kSpecialQuery is a side branch: its apostrophe
// is not in kPath.
bool in_encode_set(char32_t c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  if (set == EncodeSet::kC0Control) return false;
  // Kept apart from the nesting because it contains the backtick but not '#'.
  if (set == EncodeSet::kFragment) {
    return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
  }
  // The query sets and the nested path/userinfo/component/form sets.
  if (c == ' ' || c == '"' || c == '#' || c == '<' || c == '>') return true;
  if (set == EncodeSet::kQuery) return false;
  if (set == EncodeSet::kSpecialQuery) return c == '\'';
  if (c == '?' || c == '`' || c == '{' || c == '}') return true;
  if (set == EncodeSet::kPath) return false;
  if (c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') ||
      c == '|') {
    return true;
  }
  if (set == EncodeSet::kUserinfo) return false;
  // '$' to '&' includes '%', so kComponent and the form set escape it as "%25", while the smaller
  // sets leave existing escapes intact.
  if ((c >= '$' && c <= '&') || c == '+' || c == ',') return true;
  if (set == EncodeSet::kComponent) return false;
  return c == '!' || (c >= '\'' && c <= ')') || c == '~';
}

namespace {

void append_escaped_byte(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0x0F]);
}

}  // namespace

void append_percent_encoded(std::string& out, char32_t code_point, EncodeSet set) {
  if (!in_encode_set(code_point, set)) {
    out.push_back(static_cast<char>(code_point));
    return;
  }
  // U+00E9 is the bytes C3 A9 and comes out as "%C3%A9".
  std::string bytes;
  append_utf8(bytes, code_point);
  for (char byte : bytes) append_escaped_byte(out, static_cast<unsigned char>(byte));
}

void append_percent_encoded_bytes(std::string& out, std::string_view bytes, EncodeSet set,
                                  bool space_as_plus) {
  for (char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    // Tested before the set, which would otherwise turn the space into "%20".
    if (space_as_plus && byte == ' ') {
      out.push_back('+');
    } else if (in_encode_set(byte, set)) {
      append_escaped_byte(out, byte);
    } else {
      out.push_back(ch);
    }
  }
}

bool is_ascii_hex_digit(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The caller must have checked the digit with is_ascii_hex_digit; there is no failure value.
int hex_digit_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return static_cast<int>(c - 'A' + 10);
}

std::string percent_decode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto hex_at = [&](std::size_t at) {
      return at < bytes.size() && is_ascii_hex_digit(static_cast<unsigned char>(bytes[at]));
    };
    if (bytes[i] == '%' && hex_at(i + 1) && hex_at(i + 2)) {
      const int high = hex_digit_value(static_cast<unsigned char>(bytes[i + 1]));
      const int low = hex_digit_value(static_cast<unsigned char>(bytes[i + 2]));
      out.push_back(static_cast<char>(high * 16 + low));
      // Skips both digits, so decoded output is not decoded again: "%2541" becomes "%41". A
      // cut-off "%4" is copied as it stands.
      i += 2;
    } else {
      out.push_back(bytes[i]);
    }
  }
  return out;
}

}  // namespace url::detail
