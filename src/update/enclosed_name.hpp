#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace update {

// For an archive entry's stored name: nullopt unless it is an enclosed path
// (relative, no drive and no ":" in any component, never climbing above its
// starting directory; "/" and "\" both separate). Otherwise its last
// component, or "" when there is none or it is not valid UTF-8.
std::optional<std::string> enclosed_file_name(std::string_view stored);

}  // namespace update
