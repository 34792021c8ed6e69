#pragma once
#include <cstdint>
#include <string>
#include <string_view>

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

// The Windows batch script, UTF-8, every line ending in CR LF.
std::string windows_update_script(const UpdateScriptValues& values);

// The POSIX sh script: waits while the process exists, installs the staged
// executable under `exe` (mode 0755) keeping the old one as "<exe>.old"
// until the new one is in place and restoring it if the move fails, starts
// the new executable, removes the staging directory and `script_path`.
std::string posix_update_script(const UpdateScriptValues& values, std::string_view script_path);

// `text` as one sh word in single quotation marks.
std::string sh_quote(std::string_view text);

}  // namespace update
