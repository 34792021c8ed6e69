#pragma once
// UTF-8 <-> UTF-16 for the wide Windows API. Neither direction fails: what
// cannot be converted becomes U+FFFD, so a file name that is not valid
// UTF-16 still reaches text (as the user would see it) instead of throwing.
#include <string>
#include <string_view>

namespace platform::win32 {

// Broken UTF-8 (stray, truncated, overlong or surrogate sequences) becomes
// one U+FFFD per maximal bad subpart.
std::wstring to_wide(std::string_view utf8);

// A lone or reversed surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view utf16);

}  // namespace platform::win32
