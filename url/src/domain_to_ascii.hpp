#pragma once
// Domain to ASCII: UTS #46 processing (non-transitional, hyphen and DNS
// length checks off, bidi and joiner checks on) and the URL-specific
// forbidden code point check.
#include <expected>
#include <string>
#include <string_view>

namespace url::detail {

std::expected<std::string, std::string> domain_to_ascii(std::u32string_view domain);

}  // namespace url::detail
