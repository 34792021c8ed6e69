/*
 * Converts labels to and from Punycode. The encoder writes the ASCII characters first, then
 * describes each remaining code point, in ascending order, as a variable-length number saying how
 * far to advance; the decoder replays those insertions. Both sides derive digit thresholds from a
 * bias that adapt() updates after each insertion, so any change to that arithmetic must keep them
 * in step.
 */
#include "punycode.hpp"

#include <algorithm>
#include <cstdint>

namespace url::detail {
namespace {

constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 128;
// Running totals are 64-bit and compared with this limit before being narrowed to 32 bits, so
// overflow is detected instead of wrapping.
constexpr std::uint64_t kMaxValue = 0x7FFFFFFF;

// Sets the bias from the size of the last delta, so that deltas of similar size encode briefly.
// With delta 1000 and 10 points, not the first time: 500 + 50 = 550 exceeds 455, becomes 15 with k
// = 36, and the result is 36 + 540 / 53 = 46.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t num_points, bool first_time) {
  delta = first_time ? delta / kDamp : delta / 2;
  delta += delta / num_points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (((kBase - kTMin + 1) * delta) / (delta + kSkew));
}

// Clamps k - bias to 1..26. A digit below the threshold ends its number, so encoder and decoder
// must compute the same value.
std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  if (k <= bias) return kTMin;
  if (k >= bias + kTMax) return kTMax;
  return k - bias;
}

char encode_digit(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

std::optional<std::uint32_t> decode_digit(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a');
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 26);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> punycode_encode(std::u32string_view label) {
  std::string out;
  for (char32_t c : label) {
    if (c < 0x80) out.push_back(static_cast<char>(c));
  }
  const auto basic_count = static_cast<std::uint32_t>(out.size());
  std::uint32_t handled = basic_count;
  if (basic_count > 0) out.push_back('-');

  std::uint64_t n = kInitialN;
  std::uint64_t delta = 0;
  std::uint32_t bias = kInitialBias;
  while (handled < label.size()) {
    std::uint64_t m = kMaxValue + 1;
    for (char32_t c : label) {
      if (c >= n && c < m) m = c;
    }
    // Each skipped code point value accounts for handled + 1 insertion positions. For "bücher"
    // this is (252 - 128) * 6 = 744; the 'b' before the "ü" adds one, and 745 is written as "kva",
    // giving "bcher-kva".
    delta += (m - n) * (handled + 1);
    if (delta > kMaxValue) return std::nullopt;
    n = m;
    for (char32_t c : label) {
      if (c < n && ++delta > kMaxValue) return std::nullopt;
      if (c != n) continue;
      auto q = static_cast<std::uint32_t>(delta);
      for (std::uint32_t k = kBase;; k += kBase) {
        const std::uint32_t t = threshold(k, bias);
        if (q < t) break;
        out.push_back(encode_digit(t + (q - t) % (kBase - t)));
        q = (q - t) / (kBase - t);
      }
      out.push_back(encode_digit(q));
      bias = adapt(static_cast<std::uint32_t>(delta), handled + 1, handled == basic_count);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return out;
}

std::optional<std::u32string> punycode_decode(std::string_view encoded) {
  std::u32string out;
  std::size_t pos = 0;
  // The last hyphen is the delimiter, since the ASCII part may contain hyphens of its own.
  if (const std::size_t delimiter = encoded.rfind('-'); delimiter != std::string_view::npos) {
    for (std::size_t i = 0; i < delimiter; ++i) {
      const auto c = static_cast<unsigned char>(encoded[i]);
      if (c >= 0x80) return std::nullopt;
      out.push_back(c);
    }
    pos = delimiter + 1;
  }
  std::uint64_t n = kInitialN;
  std::uint64_t i = 0;
  std::uint32_t bias = kInitialBias;
  while (pos < encoded.size()) {
    const std::uint64_t old_i = i;
    std::uint64_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (pos >= encoded.size()) return std::nullopt;
      const auto digit = decode_digit(encoded[pos++]);
      if (!digit) return std::nullopt;
      i += *digit * w;
      if (i > kMaxValue) return std::nullopt;
      const std::uint32_t t = threshold(k, bias);
      if (*digit < t) break;
      w *= kBase - t;
      if (w > kMaxValue) return std::nullopt;
    }
    const auto length = static_cast<std::uint64_t>(out.size()) + 1;
    // old_i is zero only for the first insertion, because the index is at least 1 after it.
    bias = adapt(static_cast<std::uint32_t>(i - old_i), static_cast<std::uint32_t>(length), old_i == 0);
    // The total holds both value and position: for "bcher-kva", 745 / 6 = 124 gives 128 + 124 =
    // U+00FC, and the remainder 1 places it after the 'b'.
    n += i / length;
    i %= length;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF) || n < kInitialN) return std::nullopt;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
    ++i;
  }
  return out;
}

}  // namespace url::detail
