#pragma once
// The page load guard's web process extension travels inside the program as
// bytes and is written out where WebKit can load it, so that it is always
// the one this executable was built with, whatever replaced the executable.
#include <filesystem>

#include "platform/result.hpp"

namespace platform::gtk {

// Writes the extension into a private folder (mode 0700, ours) named after
// its content, under XDG_RUNTIME_DIR or else a private folder in the temp
// directory, and gives that folder. A file already there is used only when
// it holds exactly these bytes.
Result<std::filesystem::path> deploy_page_load_guard();

}  // namespace platform::gtk
