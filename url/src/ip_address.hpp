#pragma once
// IPv4 and IPv6 host forms: parsing into numbers and serializing back.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace url::detail {

using Ipv6Address = std::array<std::uint16_t, 8>;

// True when the last non-empty dot-separated label is a number, which makes
// the whole host an IPv4 address (or a failure).
bool ends_in_a_number(std::string_view domain);

// Accepts one to four parts, each decimal, octal ("0" prefix) or hex ("0x").
std::expected<std::uint32_t, std::string> parse_ipv4(std::string_view input);
std::string serialize_ipv4(std::uint32_t address);

// `input` is the text between the brackets.
std::expected<Ipv6Address, std::string> parse_ipv6(std::u32string_view input);
// Without brackets; the first longest run of two or more zero pieces becomes "::".
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace url::detail
