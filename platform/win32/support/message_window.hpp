#pragma once
// A message-only window that runs tasks on the thread that created it.
// Tasks travel as window messages, not thread messages, so they still run
// while that thread sits in a modal loop (a message box, a menu, a resize):
// thread messages are dropped there.
// https://learn.microsoft.com/windows/win32/winmsg/about-messages-and-message-queues
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/result.hpp"

namespace platform::win32 {

class MessageWindow {
 public:
  // Creates the window on the calling thread, which must pump messages.
  static Result<std::unique_ptr<MessageWindow>> create();
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  // Any thread. Tasks run in the order posted. False once the window is
  // gone (the task is dropped).
  bool post(std::function<void()> task);
  // True on the thread that created the window.
  bool on_owner_thread() const;

 private:
  friend class MessageWindowProcedure;
  MessageWindow() = default;
  void run_pending();

  void* hwnd_ = nullptr;
  unsigned long owner_thread_ = 0;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool signalled_ = false;
};

}  // namespace platform::win32
