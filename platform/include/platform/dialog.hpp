#pragma once
#include <string>

namespace platform {

enum class MessageKind { Info, Warning, Error };

// Modal message box without an owner window, kept above other windows.
// Callable from any thread; returns when the user dismisses it.
void show_message(MessageKind kind, const std::string& title, const std::string& text);

// Modal Yes/No question with a question icon, kept above other windows.
// Callable from any thread; true only for Yes.
bool ask_yes_no(const std::string& title, const std::string& text);

}  // namespace platform
