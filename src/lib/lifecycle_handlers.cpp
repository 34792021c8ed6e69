#include "lib/lifecycle_handlers.hpp"

#include "ptt/ptt.hpp"

namespace lib {

void on_window_event(platform::Window& window, platform::WindowEvent& event) {
  if (event.kind != platform::WindowEvent::Kind::CloseRequested) return;
  event.prevent_close();
  (void)window.hide();
}

void on_run_event(const platform::AppHandle& app, platform::RunEvent& event) {
  if (event.kind == platform::RunEvent::Kind::ExitRequested) ptt::release_microphone(app);
}

}  // namespace lib
