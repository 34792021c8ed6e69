#pragma once
#include <atomic>
#include <string>

namespace state {

// "could not save push-to-talk binding: <reason>" on stderr, every time; and,
// the first time `dialog_shown` is still false, a warning dialog that the new
// binding works until the program quits. Returns without waiting for the
// dialog to be dismissed.
void report_save_failure(const std::string& reason, std::atomic<bool>& dialog_shown);

// The dialog's text for `reason`.
std::string save_failure_dialog_text(const std::string& reason);

}  // namespace state
