#include "gtk_backend.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "../freedesktop/desktop_tray.hpp"
#include "../freedesktop/main_thread.hpp"
#include "../posix/desktop/window_forwarding.hpp"
#include "../posix/xdg_dirs.hpp"
#include "platform/dialog.hpp"
#include "status_icon_tray.hpp"
#include "web_profile.hpp"
#include "web_window.hpp"
#include "window_directory.hpp"

namespace platform {

std::expected<std::shared_ptr<Backend>, BuildError> make_backend() {
  // Global input, the tray and focus handling all speak X11; under Wayland
  // this goes through XWayland.
  gdk_set_allowed_backends("x11");
  auto named = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
  };
  if (!named("DISPLAY") && !named("WAYLAND_DISPLAY")) {
    return std::unexpected(BuildError{BuildError::Kind::NoDisplay, "DISPLAY or WAYLAND_DISPLAY is not set"});
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    std::string where = display && *display ? "display '" + std::string(display) + "'" : "no DISPLAY set";
    return std::unexpected(BuildError{BuildError::Kind::ContextUnavailable,
                                      "cannot open an X display (" + where + "): the toolkit cannot start"});
  }
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
    std::cerr << "Wayland session: running through XWayland; side buttons, and keys where the desktop "
                 "offers no global shortcut, are seen only while an X11 window has the focus\n";
  }
  freedesktop::mark_main_thread();
  posix::serve_window_forwarding(
      {[](std::function<void()> task) { freedesktop::post_to_main_thread(std::move(task)); },
       gtk::bring_forward_window_titled});
  return std::make_shared<gtk::GtkBackend>();
}

}  // namespace platform

namespace platform::gtk {
namespace {

// Desktops find a window's menu entry and icon by its class (WM_CLASS on
// X11, which the entry's StartupWMClass names): both parts are the
// application identifier. Set before the first window is realized.
void name_windows_after(const std::string& identifier) {
  if (identifier.empty() || g_strcmp0(g_get_prgname(), identifier.c_str()) == 0) return;
  g_set_prgname(identifier.c_str());
  gdk_set_program_class(identifier.c_str());
}

}  // namespace

bool GtkBackend::on_main_thread() const { return freedesktop::on_main_thread(); }

bool GtkBackend::post(std::function<void()> task) {
  freedesktop::post_to_main_thread(std::move(task));
  return true;
}

void GtkBackend::run_loop_while(const std::function<bool()>& keep_running, Clock::time_point deadline) {
  quit_ = false;
  bool timed_out = false;
  guint timer = 0;
  if (deadline != Clock::time_point::max()) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)),
        [](gpointer flag) {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &timed_out, nullptr);
  }
  while (!quit_ && !timed_out && keep_running()) g_main_context_iteration(nullptr, TRUE);
  if (timer && !timed_out) g_source_remove(timer);
  quit_ = false;
}

void GtkBackend::quit_loop() {
  quit_ = true;
  g_main_context_wakeup(nullptr);
}

Result<std::shared_ptr<NativeWindow>> GtkBackend::make_window(WindowConfig config, WindowParts parts) {
  auto context = web_context_for(this->config.identifier);
  if (!context) return std::unexpected(context.error());
  name_windows_after(this->config.identifier);
  auto window = WebWindow::create(
      std::move(config), WebWindow::Context{*context, std::move(parts.host), std::move(parts.scripts),
                                            std::move(parts.fallback_icon)});
  if (!window) return std::unexpected(window.error());
  remember_window(*window);
  return std::shared_ptr<NativeWindow>(*window);
}

Result<std::unique_ptr<NativeTray>> GtkBackend::make_tray(TrayConfig config) {
  // GTK's XEmbed status icon where no StatusNotifierWatcher is.
  auto tray = freedesktop::DesktopTray::create(std::move(config), weak_from_this(), &StatusIconTray::create);
  if (!tray) return std::unexpected(tray.error());
  return std::unique_ptr<NativeTray>(std::move(*tray));
}

void GtkBackend::report_setup_failure(const std::string& text) {
  std::cerr << text << "\n";
  // Started from the menu, nobody sees stderr: the dialog says it.
  show_message(MessageKind::Error, config.product_name.empty() ? "Error" : config.product_name, text);
}

Result<std::filesystem::path> GtkBackend::config_dir() {
  return posix::app_folder(posix::xdg_config_home(), config.identifier);
}

}  // namespace platform::gtk
