#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace update {

// A version text as numbers: trimmed, leading "v"/"V" dropped, split at
// ".", each part's leading ASCII digits read as an unsigned 64-bit number
// (0 when there are none or they overflow).
std::vector<std::uint64_t> parse_version(std::string_view text);

// False when a part's leading digits do not fit in 64 bits, which
// parse_version reads as 0: such a version cannot be compared.
bool version_fits(std::string_view text);

// True when `candidate` is a newer version than `current`; missing parts
// count as 0.
bool is_newer(std::string_view candidate, std::string_view current);

}  // namespace update
