/*
 * Builds JSON string literals byte by byte; the appending function does the work and the other one
 * wraps it with a fresh string.
 */
#include "update/json_string.hpp"

namespace update {

void append_json_string_literal(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char ch : text) {
    // Unsigned, because where char is signed a non-ASCII byte would be negative and pass the `<
    // 0x20` test below.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0A: out += "\\n"; break;
      case 0x0C: out += "\\f"; break;
      case 0x0D: out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

std::string json_string_literal(std::string_view text) {
  std::string out;
  // Room for the two quotation marks; escapes may still make it grow.
  out.reserve(text.size() + 2);
  append_json_string_literal(out, text);
  return out;
}

}  // namespace update
