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

inline constexpr std::string_view kWindowsScriptName = "nuvra-voice-update.cmd";
inline constexpr std::string_view kPosixScriptName = "nuvra-voice-update.sh";

// The Windows batch script, ASCII, every line ending in CR LF. It carries
// only the PID: cmd reads a batch file in the console's code page, which
// cannot hold every path, so the paths come from the environment
// (windows_update_environment). It claims kScriptClaimName in WORK first
// (or does nothing when the program already did), renames the old
// executable and loader to backups, moves the staged ones in, and on any
// failure puts the backups back and keeps the staging folder; it then
// starts whichever complete program is in place and removes WORK, the
// folder holding itself and the archive.
std::string windows_update_script(std::uint32_t pid);

// INSTALL, STAGING, EXE and WORK for the script's interpreter.
std::vector<std::pair<std::string, std::string>> windows_update_environment(const UpdateScriptValues& values,
                                                                            std::string_view work_dir);

// How the POSIX script and the program it starts meet. The new version
// finds the marker's path in kUpdateStartedMarkerVariable and creates the
// file once its main window exists; a program started again after a failed
// update finds the reason in kUpdateFailedVariable.
inline constexpr std::string_view kUpdateStartedMarkerVariable = "NUVRA_UPDATE_STARTED_MARKER";
inline constexpr std::string_view kUpdateFailedVariable = "NUVRA_UPDATE_FAILED";
inline constexpr std::string_view kFailedNotInstalled = "not-installed";
inline constexpr std::string_view kFailedExited = "exited";
inline constexpr std::string_view kFailedTimedOut = "timed-out";
// Inside the work folder: the folder the script makes as soon as it runs
// (the program exits only once it exists) and the new version's marker.
inline constexpr std::string_view kScriptClaimName = "script-running";
inline constexpr std::string_view kStartedMarkerName = "new-version-started";
// Inside the staging folder: the old executable until the new one has started.
inline constexpr std::string_view kBackupName = ".previous-executable";
// The script polls every 50 ms: at most 60 s for the program to exit, 30 s
// for the new version's window, 5 s for a new version it ended to go.
inline constexpr std::string_view kScriptPollSeconds = "0.05";
inline constexpr int kExitWaitPolls = 1200;
inline constexpr int kStartWaitPolls = 600;
inline constexpr int kKillWaitPolls = 100;

// The POSIX sh script. It claims kScriptClaimName in `work_dir` (or does
// nothing when the program already did), waits for the process to be gone
// (a zombie counts as gone), removes a leftover "<exe>.old" file, keeps the
// old executable as kBackupName, renames the staged executable (mode 0755)
// over `exe`, starts it and waits for its marker. A new version that ends
// or does not show its window in time is ended, the backup put back and the
// old program started with kUpdateFailedVariable set. Either way the
// staging folder and `work_dir` (the private folder holding the script and
// the archive) are removed.
// `start_wait_polls` is kStartWaitPolls but for tests of the time limit.
std::string posix_update_script(const UpdateScriptValues& values, std::string_view work_dir,
                                int start_wait_polls = kStartWaitPolls);

// `text` as one sh word in single quotation marks.
std::string sh_quote(std::string_view text);

}  // namespace update
