#pragma once
#include <string_view>

namespace text {

// True for code points with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// `s` without leading and trailing Unicode white space (UTF-8). Bytes that are
// not valid UTF-8 are never treated as white space.
std::string_view trim(std::string_view s);

}  // namespace text
