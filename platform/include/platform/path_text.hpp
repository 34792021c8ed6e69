#pragma once
// Paths as text, for messages and for the texts of scripts. path::string()
// is the system's own bytes on POSIX, but on Windows it throws for a name
// that is not valid UTF-16 (an unpaired surrogate); these never throw.
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// POSIX: the path's own bytes, unchanged (a shell script must name the
// same file). Windows: UTF-8, with U+FFFD for each unpaired surrogate.
std::string path_text(const std::filesystem::path& path);

// The path as UTF-8 when it is valid Unicode text; nothing otherwise.
std::optional<std::string> path_unicode_text(const std::filesystem::path& path);

}  // namespace platform
