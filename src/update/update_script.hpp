#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace update {

// What the replace-and-restart script needs to know.
struct UpdateScriptValues {
  std::uint32_t pid = 0;
  std::string install;  // install directory
  std::string staging;  // staging directory
  std::string exe;      // file name of the running executable
};

inline constexpr std::string_view WINDOWS_SCRIPT_NAME = "nuvra-voice-update.cmd";
inline constexpr std::string_view POSIX_SCRIPT_NAME = "nuvra-voice-update.sh";

// The Windows batch script, ASCII, every line ending in CR LF. It carries
// only the PID: cmd reads a batch file in the console's code page, which
// cannot hold every path, so the paths come from the environment
// (windows_update_environment). It renames the old executable and loader to
// backups, moves the staged ones in, and on any failure puts the backups
// back and keeps the staging folder; it then starts whichever complete
// program is in place and removes WORK, the folder holding itself and the
// archive.
std::string windows_update_script(std::uint32_t pid);

// INSTALL, STAGING, EXE and WORK for the script's interpreter.
std::vector<std::pair<std::string, std::string>> windows_update_environment(const UpdateScriptValues& values,
                                                                            std::string_view work_dir);

// The POSIX sh script: waits while the process exists, removes a leftover
// "<exe>.old" file, renames the staged executable (mode 0755) over `exe` in
// one step (a failed rename leaves the old program in place), starts
// whatever program is then at `exe`, and removes the staging directory and
// `work_dir`, the private folder holding the script itself and the archive.
std::string posix_update_script(const UpdateScriptValues& values, std::string_view work_dir);

// `text` as one sh word in single quotation marks.
std::string sh_quote(std::string_view text);

}  // namespace update
