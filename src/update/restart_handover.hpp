#pragma once
#include <optional>
#include <string>

namespace update {

// What the update script passed to the program it started: the marker
// file a new version creates once its window exists, or why the old
// program was started again. Both come in environment variables, taken
// (and removed) once at start so nothing the program starts inherits them.
struct RestartHandover {
  std::optional<std::string> started_marker;
  std::optional<std::string> failure_reason;
};

// Reads the handover from the environment; call before other threads run.
RestartHandover take_restart_handover();

// Tells the waiting script that this version started: creates the marker.
// Its failure goes to stderr; the script then puts the old version back.
void confirm_started(const RestartHandover& handover);

// The user's notice after a failed update, from the script's reason.
std::string failed_update_text(const std::string& reason);

// Shows that notice, once, from a worker thread of its own when the script
// started this program again after a failed update.
void report_failed_update(const RestartHandover& handover);

}  // namespace update
