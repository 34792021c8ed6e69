/*
 * Gives a path's native bytes as text, either as they are or only when they are valid UTF-8. POSIX
 * file names need not be in any encoding, so the second form can come back empty-handed.
 */
#include "platform/path_text.hpp"

#include <cstdint>

namespace platform {
namespace {

// Well-formed UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing
// above U+10FFFF.
bool is_utf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    // Stray continuation bytes, 0xC0, 0xC1 and everything above 0xF4 get length 0 and are refused.
    int length = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > s.size()) return false;
    // Only the second byte can have a narrower range: E0 80 80 fails as overlong, ED A0 80 as a
    // surrogate, F4 90 80 80 as too large.
    std::uint8_t low = 0x80, high = 0xBF;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
    for (int k = 1; k < length; ++k) {
      const auto c = static_cast<std::uint8_t>(s[i + k]);
      if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

std::string path_text(const std::filesystem::path& path) { return path.native(); }

std::optional<std::string> path_unicode_text(const std::filesystem::path& path) {
  if (!is_utf8(path.native())) return std::nullopt;
  return path.native();
}

}  // namespace platform
