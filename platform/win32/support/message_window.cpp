#include "message_window.hpp"

#include <windows.h>

#include "error_text.hpp"

namespace platform::win32 {
namespace {

constexpr UINT kRunTasks = WM_APP + 1;
constexpr const wchar_t* kClassName = L"NuvraMainThreadTasks";

ATOM register_class() {
  static const ATOM atom = [] {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = kClassName;
    return RegisterClassExW(&cls);
  }();
  return atom;
}

}  // namespace

class MessageWindowProcedure {
 public:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == kRunTasks && self) {
      self->run_pending();
      return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
};

Result<std::unique_ptr<MessageWindow>> MessageWindow::create() {
  if (!register_class()) return failure("cannot register the task window class: " + last_error_text());
  std::unique_ptr<MessageWindow> window(new MessageWindow());
  HWND hwnd = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                              nullptr);
  if (!hwnd) return failure("cannot create the task window: " + last_error_text());
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window.get()));
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MessageWindowProcedure::procedure));
  window->hwnd_ = hwnd;
  window->owner_thread_ = GetCurrentThreadId();
  return window;
}

MessageWindow::~MessageWindow() {
  HWND hwnd = static_cast<HWND>(hwnd_);
  {
    std::lock_guard lock(mutex_);
    hwnd_ = nullptr;
    tasks_.clear();
  }
  if (hwnd) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
  }
}

bool MessageWindow::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (!hwnd_) return false;
  tasks_.push_back(std::move(task));
  // One message wakes the owner for everything queued since; the queue keeps
  // the order even when a message would be coalesced or delayed.
  if (!signalled_) {
    if (!PostMessageW(static_cast<HWND>(hwnd_), kRunTasks, 0, 0)) {
      tasks_.pop_back();
      return false;
    }
    signalled_ = true;
  }
  return true;
}

bool MessageWindow::on_owner_thread() const { return GetCurrentThreadId() == owner_thread_; }

void MessageWindow::run_pending() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
    signalled_ = false;
  }
  for (auto& task : batch) task();
}

}  // namespace platform::win32
