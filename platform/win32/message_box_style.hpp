#pragma once
// MessageBoxW style flags of the program's dialogs: no owner, brought to
// the front and kept above other windows.
#include <windows.h>

#include "platform/dialog.hpp"

namespace platform::win32 {

inline constexpr UINT kMessageBoxAbove = MB_SETFOREGROUND | MB_TOPMOST;

constexpr UINT message_box_style(MessageKind kind) {
  return MB_OK | (kind == MessageKind::Error ? MB_ICONERROR : MB_ICONINFORMATION) | kMessageBoxAbove;
}

inline constexpr UINT kQuestionBoxStyle = MB_YESNO | MB_ICONQUESTION | kMessageBoxAbove;

}  // namespace platform::win32
