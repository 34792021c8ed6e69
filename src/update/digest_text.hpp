#pragma once
#include <string>
#include <string_view>

namespace update {

// A digest as it is compared and signed: trimmed of Unicode white space,
// letters A-Z lower-cased.
std::string normalized_digest(std::string_view text);

}  // namespace update
