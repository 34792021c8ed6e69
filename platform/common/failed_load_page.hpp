#pragma once
// The page a window shows in place of one that failed to load: what failed,
// why, and that it is tried again by itself.
#include <string>
#include <string_view>

namespace platform {

// A complete HTML document; `url`, `reason` and `note` (why the settings'
// address is not the one in use, or nothing) appear as text, escaped.
std::string failed_load_page_html(std::string_view url, std::string_view reason, std::string_view note = {});

}  // namespace platform
