#pragma once
// The UTS #46 mapping step (non-transitional, STD3 rules off) with NFC
// normalization, and the status test the validity criteria need.
#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

// Maps every code point and normalizes the result to NFC; nullopt when a
// code point is disallowed.
std::optional<std::u32string> uts46_map(std::u32string_view domain);

// True when the code point maps to itself (status valid or deviation).
bool is_uts46_valid(char32_t code_point);

std::u32string to_nfc(std::u32string_view text);

}  // namespace url::detail
