#pragma once
#include <string>

namespace dialogs {

// Modal message dialogs without an owner window, kept in front; callable
// from any thread, they block only the caller until dismissed. Messages carry
// outside text (service answers, manifest values): a long one is cut to
// text::kDialogTextLimit characters.
void show_info(const std::string& title, const std::string& message);
void show_error(const std::string& title, const std::string& message);

}  // namespace dialogs
