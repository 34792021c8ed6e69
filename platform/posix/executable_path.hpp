#pragma once
// The file a running program was started from, as /proc shows it.
#include <filesystem>

#include "platform/result.hpp"

namespace platform::posix {

// The path of the program behind `proc_exe_link` (/proc/<pid>/exe). When the
// program's file was replaced while it ran (a package upgrade renames a new
// file over it), the kernel reports the old name with " (deleted)" added;
// that suffix is taken off when a file exists at the name without it. A file
// that is really named so is kept as it is. A program whose file is gone is
// an error naming that file.
Result<std::filesystem::path> executable_path_of(const std::filesystem::path& proc_exe_link);

}  // namespace platform::posix
