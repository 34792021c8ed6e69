/*
 * Parses IPv6 text into eight 16-bit pieces and writes them back in short form. The parser fills
 * pieces from the left and notes where "::" stood, then moves the pieces after it to the right
 * end. The serializer does the reverse, finding the zero run to shorten before it writes anything.
 */
#include <optional>
#include <utility>

#include "ip_address.hpp"
#include "percent_encoding.hpp"

namespace url::detail {
namespace {

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

}  // namespace

std::expected<Ipv6Address, std::string> parse_ipv6(std::u32string_view input) {
  Ipv6Address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  // Reading past the end gives 0, so looking ahead is allowed; at_end tells this apart from a real
  // U+0000 in the input.
  const auto at = [&](std::size_t i) -> char32_t { return i < input.size() ? input[i] : 0; };
  const auto at_end = [&] { return pointer >= input.size(); };
  const auto fail = [](const char* why) {
    return std::unexpected(std::string("IPv6 address ") + why);
  };

  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') {
      return fail("starts with a single \":\"");
    }
    pointer += 2;
    // "::" takes up one piece, left at zero, so it stands for at least one.
    ++piece_index;
    compress = piece_index;
  }
  while (!at_end()) {
    // Keeps every write to address[piece_index] below inside the array.
    if (piece_index == 8) return fail("has too many pieces");
    if (at(pointer) == ':') {
      if (compress) return fail("has more than one \"::\"");
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && !at_end() && is_ascii_hex_digit(at(pointer))) {
      value = value * 16 + static_cast<unsigned>(hex_digit_value(at(pointer)));
      ++pointer;
      ++length;
    }
    if (!at_end() && at(pointer) == '.') {
      if (length == 0) return fail("has an empty IPv4 part");
      // The digits were read as hex, so go back and read them again as decimal.
      pointer -= length;
      // An embedded IPv4 part fills two pieces, so it can start at index 6 at the latest.
      if (piece_index > 6) return fail("has no room for an IPv4 part");
      int numbers_seen = 0;
      while (!at_end()) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return fail("has an invalid IPv4 part");
          }
        }
        if (at_end() || !is_ascii_digit(at(pointer))) return fail("has an invalid IPv4 part");
        while (!at_end() && is_ascii_digit(at(pointer))) {
          const unsigned number = at(pointer) - '0';
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            // A lone "0" is fine; a further digit after it is not.
            return fail("has an IPv4 part with a leading zero");
          } else {
            *ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return fail("has an IPv4 part above 255");
          ++pointer;
        }
        // Two numbers share a piece: 1 then 2 gives 1 * 256 + 2 = 258, or 0x0102.
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return fail("has an IPv4 part with too few numbers");
      // All input is used up by now, so an IPv4 part can only come last.
      break;
    }
    if (!at_end() && at(pointer) == ':') {
      ++pointer;
      // A final "::" gets past this, because its second colon is still unread here.
      if (at_end()) return fail("ends with a single \":\"");
    } else if (!at_end()) {
      return fail("has an invalid code point");
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // Moves the pieces read after "::" to the end, last one first. For "1::2", compress is 2 and
    // piece_index 3, so one swap exchanges address[2] and address[7], leaving zeros between.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return fail("has too few pieces");
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // The first longest run of zero pieces, if longer than one piece.
  std::optional<std::size_t> compress;
  // Starting at 1 leaves a single zero piece alone, and the strict comparison below keeps the
  // first of equal runs.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best_length) {
      best_length = end - i;
      compress = i;
    }
    i = end;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // After an earlier piece its ":" is already written, so one more makes "::".
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    const std::uint16_t piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      // Drops leading zeros but always writes the last digit: 0x00a0 gives "a0" and zero gives
      // "0".
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  return out;
}

}  // namespace url::detail
