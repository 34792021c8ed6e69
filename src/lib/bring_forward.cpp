#include "lib/bring_forward.hpp"

#include "lib/main_window_label.hpp"

namespace lib {

std::shared_ptr<platform::Window> bring_main_window_forward(const platform::AppHandle& app) {
  auto window = app.get_window(MAIN_WINDOW_LABEL);
  if (!window) return nullptr;
  // Each request is worth trying even when another failed.
  (void)window->show();
  (void)window->unminimize();
  (void)window->set_focus();
  return window;
}

}  // namespace lib
