#pragma once
#include <filesystem>
#include <string_view>

#include "platform/result.hpp"

namespace platform {

// Replaces the content of the file at `path` (created when missing) so that
// a reader or a crash sees either the old bytes or the new ones, never a
// mix: the bytes go to a temporary file in the same folder, are flushed to
// disk and then take the file's place. A file that is read-only is refused
// ("Permission denied") rather than silently replaced, as Windows refuses to
// replace it. The folder must exist. The error carries the system's text.
Result<> replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace platform
