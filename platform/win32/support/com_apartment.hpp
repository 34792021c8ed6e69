#pragma once
// COM on the calling thread for as long as the object lives: a
// single-threaded apartment, which the web view, the shell's browser
// launch and the dialogs all expect.
#include "platform/result.hpp"

namespace platform::win32 {

class ComApartment {
 public:
  // Initialises COM on this thread; a thread already in an apartment of
  // the same kind counts as success. A thread already in a multi-threaded
  // apartment is the error.
  static Result<ComApartment> enter();
  ComApartment(ComApartment&& other) noexcept;
  ComApartment& operator=(ComApartment&&) = delete;
  ComApartment(const ComApartment&) = delete;
  ~ComApartment();  // uninitialises once per successful enter

 private:
  ComApartment() = default;
  bool joined_ = false;
};

}  // namespace platform::win32
