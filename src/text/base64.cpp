#include "text/base64.hpp"

#include <algorithm>

namespace text {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Three bytes to four characters; a short last group is padded with "=" or,
// without padding, ends after the characters that carry its bits.
std::string encode(std::span<const std::uint8_t> bytes, const char* alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (n > 1) group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    if (n > 2) group |= bytes[i + 2];
    out.push_back(alphabet[(group >> 18) & 63]);
    out.push_back(alphabet[(group >> 12) & 63]);
    if (n > 1) {
      out.push_back(alphabet[(group >> 6) & 63]);
    } else if (pad) {
      out.push_back('=');
    }
    if (n > 2) {
      out.push_back(alphabet[group & 63]);
    } else if (pad) {
      out.push_back('=');
    }
  }
  return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64_strict(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;

  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    std::size_t data_chars = last ? 4 - padding : 4;
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      int v = 0;
      if (j < data_chars) {
        v = sextet(text[i + j]);
        if (v < 0) return std::nullopt;  // also catches "=" before the end
      }
      group = (group << 6) | static_cast<std::uint32_t>(v);
    }
    // Bits of the last data character that no output byte uses must be zero.
    if (padding == 1 && last && (group & 0xFF) != 0) return std::nullopt;
    if (padding == 2 && last && (group & 0xFFFF) != 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (data_chars > 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (data_chars > 3) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

std::string encode_base64(std::span<const std::uint8_t> bytes) { return encode(bytes, kAlphabet, true); }

std::string encode_base64url(std::span<const std::uint8_t> bytes) { return encode(bytes, kUrlAlphabet, false); }

}  // namespace text
