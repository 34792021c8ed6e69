#include "main_window/bring_forward.hpp"

#include "main_window/label.hpp"

namespace main_window {

std::shared_ptr<platform::Window> bring_forward(const platform::AppHandle& app) {
  auto window = app.get_window(kLabel);
  if (!window) return nullptr;
  // Each request is worth trying even when another failed.
  (void)window->show();
  (void)window->unminimize();
  (void)window->set_focus();
  return window;
}

}  // namespace main_window
