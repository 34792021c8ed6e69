#include "dialogs/message.hpp"

#include "platform/dialog.hpp"
#include "text/dialog_text.hpp"

namespace dialogs {

void show_info(const std::string& title, const std::string& message) {
  platform::show_message(platform::MessageKind::Info, title, text::cut_for_dialog(message));
}

void show_error(const std::string& title, const std::string& message) {
  platform::show_message(platform::MessageKind::Error, title, text::cut_for_dialog(message));
}

}  // namespace dialogs
