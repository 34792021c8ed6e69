#pragma once
// MessageBoxW style flags of the program's dialogs: no owner, brought to
// the front and kept above other windows.
#include <windows.h>

#include "platform/dialog.hpp"

namespace platform::win32 {

inline constexpr UINT kMessageBoxAbove = MB_SETFOREGROUND | MB_TOPMOST;

constexpr UINT message_box_style(MessageKind kind) {
  const UINT icon = kind == MessageKind::Error     ? MB_ICONERROR
                    : kind == MessageKind::Warning ? MB_ICONWARNING
                                                   : MB_ICONINFORMATION;
  return MB_OK | icon | kMessageBoxAbove;
}

inline constexpr UINT kQuestionBoxStyle = MB_YESNO | MB_ICONQUESTION | kMessageBoxAbove;

}  // namespace platform::win32
