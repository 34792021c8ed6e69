#include "state/save_failure_report.hpp"

#include <iostream>
#include <thread>

#include <nuvra/build_config.hpp>

#include "platform/dialog.hpp"

namespace state {

std::string save_failure_dialog_text(const std::string& reason) {
  std::string why = reason;
  while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();
  return std::string("The new push-to-talk key could not be saved: ") + why + ". It works until " +
         nuvra::build::kProductName + " quits.";
}

void report_save_failure(const std::string& reason, std::atomic<bool>& dialog_shown) {
  std::cerr << ("could not save push-to-talk binding: " + reason + "\n");
  if (dialog_shown.exchange(true)) return;
  // A desktop session keeps no stderr; the dialog is where the user looks.
  // It has a thread of its own so that later saves need not wait for it.
  std::thread([text = save_failure_dialog_text(reason)] {
    platform::show_message(platform::MessageKind::Warning, nuvra::build::kProductName, text);
  }).detach();
}

}  // namespace state
