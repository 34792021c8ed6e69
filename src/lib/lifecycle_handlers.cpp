#include "lib/lifecycle_handlers.hpp"

#include <chrono>

#include "ptt/ptt.hpp"
#include "state/app_state.hpp"
#include "tray/shown.hpp"

namespace lib {
namespace {

// Long enough for any disk that works; a hung one must not keep the
// program from ending.
constexpr std::chrono::seconds kLastSaveWait{3};

}  // namespace

void on_window_event(const platform::AppHandle& app, platform::Window& window, platform::WindowEvent& event) {
  if (event.kind != platform::WindowEvent::Kind::CloseRequested) return;
  event.prevent_close();
  tray::once_known(app, [label = window.label()](const platform::AppHandle& app, bool shown) {
    if (shown) {
      if (auto window = app.get_window(label)) (void)window->hide();
      return;
    }
    // The window stays until the exit, so the release reaches its page.
    ptt::release_microphone(app);
    app.exit(0);
  });
}

void on_run_event(const platform::AppHandle& app, platform::RunEvent& event) {
  if (event.kind != platform::RunEvent::Kind::ExitRequested) return;
  ptt::release_microphone(app);
  // A binding changed just before Quit is still on its way to the disk.
  if (auto state = state::AppState::of(app)) state->settings_writer.wait_until_written(kLastSaveWait);
}

}  // namespace lib
