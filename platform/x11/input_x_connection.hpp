#pragma once
// X connections of the input facilities: their loss and their request errors
// are reported to the caller instead of ending the process, which is what
// Xlib (and GDK's handlers) would otherwise do.
#include <X11/Xlib.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/result.hpp"

namespace platform::x11 {

class XConnection {
 public:
  // Connects to $DISPLAY on the calling thread.
  static Result<std::unique_ptr<XConnection>> open();
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  Display* display() const { return display_; }
  bool lost() const { return lost_.load(); }
  // Blocks until an event is queued; false once the connection is lost.
  bool wait_for_event();
  std::string lost_message() const;

 private:
  XConnection(Display* display, std::string name);
  static void on_io_error(Display* display, void* self);

  Display* display_;
  std::string name_;
  std::atomic<bool> lost_{false};
};

// Catches the X errors of one display while it lives, so a failing request
// (a grab someone else holds, a window that just vanished) is seen as a
// result. One trap at a time in the whole process.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits until the server has answered every request made so far and
  // returns the first error code caught, 0 for none.
  int sync();
  // The first error code caught so far (requests with replies report theirs
  // before they return).
  int error_code() const;

 private:
  std::unique_lock<std::mutex> lock_;
  Display* display_;
};

}  // namespace platform::x11
