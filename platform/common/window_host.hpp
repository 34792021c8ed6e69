#pragma once
// What a window needs from the application that owns it.
#include <string>

#include "platform/invoke.hpp"
#include "platform/window.hpp"

namespace platform {

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // Main thread.
  virtual void window_event(Window& window, WindowEvent& event) = 0;
  virtual void page_call(Invoke invoke) = 0;
  virtual void window_destroyed(const std::string& label) = 0;
};

}  // namespace platform
