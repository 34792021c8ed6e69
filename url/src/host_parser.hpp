#pragma once
// The host parser: bracketed IPv6, opaque hosts of non-special URLs, and
// domains (through IDNA, then IPv4 when the domain ends in a number).
#include <expected>
#include <string>
#include <string_view>

namespace url::detail {

// Returns the serialized host, or why the host is invalid.
std::expected<std::string, std::string> parse_host(std::u32string_view input, bool is_opaque);

bool is_forbidden_host_code_point(char32_t c);
bool is_forbidden_domain_code_point(char32_t c);

}  // namespace url::detail
