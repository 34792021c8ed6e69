#include "text/trim.hpp"

#include <cstddef>

#include "text/utf8.hpp"

namespace text {
namespace {

// The code point that ends right before `end`.
char32_t decode_before(std::string_view s, std::size_t end, std::size_t& length) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  const Utf8Sequence seq = decode_utf8_at(s, start);
  if (!seq.valid || start + seq.length != end) {
    length = 1;
    return 0xFFFD;
  }
  length = seq.length;
  return seq.code_point;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const Utf8Sequence seq = decode_utf8_at(s, begin);
    if (!is_unicode_white_space(seq.code_point)) break;
    begin += seq.length;
  }
  std::size_t end = s.size(), len = 0;
  while (end > begin && is_unicode_white_space(decode_before(s, end, len))) end -= len;
  return s.substr(begin, end - begin);
}

}  // namespace text
