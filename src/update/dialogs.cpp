/*
 * Passes title and message on unchanged to the platform's message box; the two functions differ
 * only in the message kind.
 */
#include "update/dialogs.hpp"

#include "platform/dialog.hpp"

namespace update {

void show_info(const std::string& title, const std::string& message) {
  platform::show_message(platform::MessageKind::Info, title, message);
}

void show_error(const std::string& title, const std::string& message) {
  platform::show_message(platform::MessageKind::Error, title, message);
}

}  // namespace update
