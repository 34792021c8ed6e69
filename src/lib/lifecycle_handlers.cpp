#include "lib/lifecycle_handlers.hpp"

#include "ptt/ptt.hpp"
#include "tray/shown.hpp"

namespace lib {

void on_window_event(const platform::AppHandle& app, platform::Window& window, platform::WindowEvent& event) {
  if (event.kind != platform::WindowEvent::Kind::CloseRequested) return;
  event.prevent_close();
  if (tray::icon_shown(app)) {
    (void)window.hide();
    return;
  }
  // The window stays until the exit, so the release reaches its page.
  ptt::release_microphone(app);
  app.exit(0);
}

void on_run_event(const platform::AppHandle& app, platform::RunEvent& event) {
  if (event.kind == platform::RunEvent::Kind::ExitRequested) ptt::release_microphone(app);
}

}  // namespace lib
