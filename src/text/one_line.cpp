#include "text/one_line.hpp"

#include <cstdio>

#include "text/utf8.hpp"

namespace text {
namespace {

void append_hex(std::string& out, const char* prefix, unsigned value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%s%0*X", prefix, digits, value);
  out += buffer;
}

}  // namespace

std::string one_line(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Sequence seq = decode_utf8_at(s, i);
    const char32_t c = seq.code_point;
    if (!seq.valid) {
      for (std::size_t k = 0; k < seq.length; ++k) append_hex(out, "\\x", static_cast<unsigned char>(s[i + k]), 2);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      append_hex(out, "\\x", static_cast<unsigned>(c), 2);
    } else if (c == 0x2028 || c == 0x2029) {
      append_hex(out, "\\u", static_cast<unsigned>(c), 4);
    } else {
      out.append(s.substr(i, seq.length));
    }
    i += seq.length;
  }
  return out;
}

}  // namespace text
