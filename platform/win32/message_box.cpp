#include "message_box_style.hpp"
#include "platform/dialog.hpp"
#include "support/wide_text.hpp"

namespace platform {

// MessageBoxW runs its own modal loop on the calling thread, so it may be
// shown from any thread and blocks only that one.
void show_message(MessageKind kind, const std::string& title, const std::string& text) {
  MessageBoxW(nullptr, win32::to_wide(text).c_str(), win32::to_wide(title).c_str(), win32::message_box_style(kind));
}

bool ask_yes_no(const std::string& title, const std::string& text) {
  return MessageBoxW(nullptr, win32::to_wide(text).c_str(), win32::to_wide(title).c_str(),
                     win32::kQuestionBoxStyle) == IDYES;
}

}  // namespace platform
