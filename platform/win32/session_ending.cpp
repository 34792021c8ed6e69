#include "win32_backend.hpp"

namespace platform::win32 {
namespace {

constexpr DWORD kDrainPollMillis = 5;

}  // namespace

void Win32Backend::drain_scripts() {
  MSG message;
  while (!scripts_->idle() && GetTickCount64() < drain_deadline_) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kDrainPollMillis, QS_ALLINPUT);
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // The loop that owns the quit sees it again.
        PostQuitMessage(static_cast<int>(message.wParam));
        return;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

// The exit an installer or the end of the session asks for: the exit path
// (the forced push-to-talk release and its scripts) runs here, inside the
// message, and the loop then ends on its own.
void Win32Backend::session_ending() {
  if (!running_) return;
  begin_exit(0);
  drain_scripts();
  PostQuitMessage(exit_code_);
}

}  // namespace platform::win32
