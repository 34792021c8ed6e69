/*
 * Takes the update script's message out of the environment and answers it. take_restart_handover
 * must run first, since the other functions work from the value it returns and the variables are
 * gone afterwards. On an ordinary start neither variable is set, and both confirm_started and
 * report_failed_update return at once.
 */
#include "update/restart_handover.hpp"

#include <iostream>
#include <thread>

#include "dialogs/message.hpp"
#include "platform/file.hpp"
#include "platform/system.hpp"
#include "update/exception_text.hpp"
#include "update/update_script.hpp"

namespace update {

RestartHandover take_restart_handover() {
  RestartHandover handover;
  handover.started_marker = platform::take_environment_variable(std::string(kUpdateStartedMarkerVariable));
  handover.failure_reason = platform::take_environment_variable(std::string(kUpdateFailedVariable));
  return handover;
}

void confirm_started(const RestartHandover& handover) {
  if (!handover.started_marker || handover.started_marker->empty()) return;
  auto marker = platform::create_new_file(*handover.started_marker);
  // Failing to create the marker and failing to close it end in the same Result, so one report
  // covers both. The script tests only that the file exists, so nothing is written into it.
  platform::Result<> done = marker ? marker->close() : platform::Result<>(std::unexpected(marker.error()));
  if (!done) std::cerr << "update: cannot tell the update script that this version started: " << done.error().message << '\n';
}

std::string failed_update_text(const std::string& reason) {
  std::string why;
  if (reason == kFailedExited) {
    why = "The new version ended before its window opened.";
  } else if (reason == kFailedTimedOut) {
    // The limit is fixed text here, while the script counts polls; a change to one needs a change
    // to the other.
    why = "The new version did not open its window within 30 seconds and was ended.";
  } else if (reason == kFailedNotInstalled) {
    why = "The new version could not be put in place.";
  } else {
    // Also the answer to a reason this program does not know.
    why = "The new version could not be started.";
  }
  return why + " This is the version you had before; it is installed again.";
}

void report_failed_update(const RestartHandover& handover) {
  if (!handover.failure_reason) return;
  std::string text = failed_update_text(*handover.failure_reason);
  std::cerr << "update failed: " << text << '\n';
  try {
    // The lambda owns a copy of the text because the detached thread can outlive this call.
    // std::thread throws when no thread can be started, which leaves the line on stderr as the
    // notice.
    std::thread([text] { dialogs::show_error("Update failed", text); }).detach();
  } catch (...) {
    std::cerr << "update failed: the notice could not be shown: " << current_exception_text() << '\n';
  }
}

}  // namespace update
