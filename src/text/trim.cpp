#include "text/trim.hpp"

#include <cstddef>

namespace text {
namespace {

// Decodes the UTF-8 sequence starting at `pos`; an invalid sequence counts as
// one replacement character of one byte.
char32_t decode_at(std::string_view s, std::size_t pos, std::size_t& length) {
  auto b = static_cast<unsigned char>(s[pos]);
  int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
  length = 1;
  if (extra < 0 || pos + extra >= s.size()) return extra == 0 ? b : 0xFFFD;
  char32_t c = extra == 0 ? b : b & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    auto n = static_cast<unsigned char>(s[pos + i]);
    if ((n & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (n & 0x3F);
  }
  length = 1 + extra;
  return c;
}

// The code point that ends right before `end`.
char32_t decode_before(std::string_view s, std::size_t end, std::size_t& length) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  std::size_t len = 0;
  char32_t c = decode_at(s, start, len);
  if (start + len != end) {
    length = 1;
    return 0xFFFD;
  }
  length = len;
  return c;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view s) {
  std::size_t begin = 0, len = 0;
  while (begin < s.size() && is_unicode_white_space(decode_at(s, begin, len))) begin += len;
  std::size_t end = s.size();
  while (end > begin && is_unicode_white_space(decode_before(s, end, len))) end -= len;
  return s.substr(begin, end - begin);
}

}  // namespace text
