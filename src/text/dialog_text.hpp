#pragma once
// Dialog texts that carry outside text (a service's error body, manifest
// notes): a label with hundreds of kilobytes takes the toolkit minutes to lay
// out, with the main thread busy all the while, and one with hundreds of line
// breaks is taller than the screen.
#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// Characters (code points) a dialog text keeps, the ellipsis included.
inline constexpr std::size_t kDialogTextLimit = 1000;
// Lines a dialog text keeps.
inline constexpr std::size_t kDialogLineLimit = 30;

// `s` unchanged when it has at most `limit` code points and `line_limit`
// lines; otherwise cut to the longest start within both, followed by "…":
// the first `limit - 1` code points, or the first `line_limit` lines without
// the line feed that ends the last one, whichever is shorter. Never cuts
// inside a UTF-8 sequence; an ill-formed byte counts as one code point.
std::string cut_for_dialog(std::string_view s, std::size_t limit = kDialogTextLimit,
                           std::size_t line_limit = kDialogLineLimit);

}  // namespace text
