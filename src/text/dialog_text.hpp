#pragma once
// Dialog texts that carry outside text (a service's error body, manifest
// notes): a label with hundreds of kilobytes takes the toolkit minutes to lay
// out, with the main thread busy all the while.
#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// Characters (code points) a dialog text keeps, the ellipsis included.
inline constexpr std::size_t DIALOG_TEXT_LIMIT = 1000;

// `s` unchanged when it has at most `limit` code points; otherwise its first
// `limit - 1` code points followed by "…". Never cuts inside a UTF-8
// sequence; an ill-formed byte counts as one code point.
std::string cut_for_dialog(std::string_view s, std::size_t limit = DIALOG_TEXT_LIMIT);

}  // namespace text
