#pragma once
#include <filesystem>

#include "platform/app.hpp"
#include "platform/result.hpp"

namespace update {

// Writes the replace-and-restart script as a new file into `work_dir`, the
// check's private folder (which the POSIX script removes when it is done),
// starts it detached without a terminal, waits until the script says it
// runs (at most 10 seconds) and asks the app to exit with 0. A write or
// start failure, or a script that does not answer, returns the error and
// leaves the installed program as it was; the program keeps running.
platform::Result<> launch_update_script(const platform::AppHandle& app, const std::filesystem::path& install_dir,
                                        const std::filesystem::path& staging_dir,
                                        const std::filesystem::path& executable,
                                        const std::filesystem::path& work_dir);

}  // namespace update
