#include "gtk_backend.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <iostream>

#include "../posix/xdg_dirs.hpp"
#include "../freedesktop/main_thread.hpp"
#include "web_profile.hpp"
#include "window_directory.hpp"
#include "window_forwarding.hpp"

namespace platform {

std::expected<std::shared_ptr<Backend>, BuildError> make_backend() {
  // Global input, the tray and focus handling all speak X11; under Wayland
  // this goes through XWayland.
  gdk_set_allowed_backends("x11");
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
  gtk::serve_window_forwarding();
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

// Scripts sent on the way out (a last release of push-to-talk) get this long
// to reach their pages.
constexpr gint64 kScriptDrainMicros = 2 * G_USEC_PER_SEC;
constexpr guint kScriptDrainPollMillis = 5;

}  // namespace

GtkBackend::~GtkBackend() {
  if (loop_) g_main_loop_unref(loop_);
}

std::shared_ptr<Window> GtkBackend::get_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

Result<std::shared_ptr<Window>> GtkBackend::create_window(WindowConfig config) {
  if (!freedesktop::on_main_thread()) return failure("windows can only be created on the main thread");
  if (config.label.empty()) return failure("a window needs a label");
  if (get_window(config.label)) return failure("a window labelled '" + config.label + "' already exists");
  // Only "is it an absolute address": the window loads it as the caller's
  // URL parser wrote it, and WebKit reads URLs the same web way, keeping
  // for instance a "%" that starts no escape, which a strict check refuses.
  GError* error = nullptr;
  if (!g_uri_is_valid(config.url.c_str(), GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED), &error)) {
    std::string message = "invalid window URL '" + config.url + "': " + error->message;
    g_error_free(error);
    return failure(message);
  }
  auto context = web_context_for(this->config.identifier);
  if (!context) return std::unexpected(context.error());
  name_windows_after(this->config.identifier);

  const std::string label = config.label;
  auto window = WebWindow::create(
      std::move(config),
      WebWindow::Context{*context, weak_from_this(), scripts_, this->config.default_window_icon});
  if (!window) return std::unexpected(window.error());
  remember_window(*window);
  std::lock_guard lock(windows_mutex_);
  windows_.emplace(label, *window);
  return std::shared_ptr<Window>(*window);
}

Result<> GtkBackend::create_tray(TrayConfig config) {
  if (!freedesktop::on_main_thread()) return failure("the tray can only be created on the main thread");
  auto tray = DesktopTray::create(std::move(config), weak_from_this());
  if (!tray) return std::unexpected(tray.error());
  trays_.push_back(std::move(*tray));
  return {};
}

void GtkBackend::run_on_main_thread(std::function<void()> task) { freedesktop::post_to_main_thread(std::move(task)); }

void GtkBackend::exit(int code) {
  freedesktop::post_to_main_thread([weak = weak_from_this(), code] {
    if (auto self = weak.lock()) self->begin_exit(code);
  });
}

Result<std::filesystem::path> GtkBackend::config_dir() {
  return posix::app_folder(posix::xdg_config_home(), config.identifier);
}

int GtkBackend::run(RunEventHandler on_run_event) {
  if (!freedesktop::on_main_thread()) {
    std::cerr << "the event loop must run on the thread that built the application\n";
    return 1;
  }
  on_run_event_ = std::move(on_run_event);
  exiting_ = false;
  ended_ = false;
  exit_code_ = 0;
  if (!loop_) loop_ = g_main_loop_new(nullptr, FALSE);
  freedesktop::post_to_main_thread([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->start_up();
  });
  g_main_loop_run(loop_);
  ended_ = true;
  emit_run_event(RunEvent::Kind::Exit, exit_code_);
  close_everything();
  return exit_code_;
}

void GtkBackend::start_up() {
  if (exiting_) return;
  if (setup_hook) {
    auto ready = setup_hook(handle());
    if (!ready) {
      std::cerr << "Failed to setup app: " << ready.error().message << "\n";
      exiting_ = true;
      exit_code_ = 1;
      g_main_loop_quit(loop_);
      return;
    }
  }
  emit_run_event(RunEvent::Kind::Ready, 0);
}

void GtkBackend::begin_exit(int code) {
  if (exiting_ || !loop_ || !g_main_loop_is_running(loop_)) return;
  exiting_ = true;
  exit_code_ = code;
  emit_run_event(RunEvent::Kind::ExitRequested, code);
  // Scripts the handler just sent are counted already; the loop keeps
  // running until their evaluations come back or the time is up.
  drain_deadline_ = g_get_monotonic_time() + kScriptDrainMicros;
  if (drain_finished()) return;
  g_timeout_add_full(G_PRIORITY_DEFAULT, kScriptDrainPollMillis, on_drain_tick,
                     new std::shared_ptr<GtkBackend>(shared_from_this()),
                     [](gpointer p) { delete static_cast<std::shared_ptr<GtkBackend>*>(p); });
}

bool GtkBackend::drain_finished() {
  if (!scripts_->idle() && g_get_monotonic_time() < drain_deadline_) return false;
  g_main_loop_quit(loop_);
  return true;
}

gboolean GtkBackend::on_drain_tick(gpointer data) {
  auto& self = *static_cast<std::shared_ptr<GtkBackend>*>(data);
  return self->drain_finished() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

void GtkBackend::emit_run_event(RunEvent::Kind kind, int code) {
  if (!on_run_event_) return;
  RunEvent event{kind, code};
  on_run_event_(handle(), event);
}

void GtkBackend::close_everything() {
  std::map<std::string, std::shared_ptr<WebWindow>, std::less<>> windows;
  {
    std::lock_guard lock(windows_mutex_);
    windows.swap(windows_);
  }
  for (auto& [label, window] : windows) window->destroy();
  trays_.clear();
}

void GtkBackend::window_event(Window& window, WindowEvent& event) {
  if (ended_) return;
  if (window_event_handler) window_event_handler(window, event);
}

void GtkBackend::page_call(Invoke invoke) { dispatch_invoke(handle(), std::move(invoke)); }

void GtkBackend::window_destroyed(const std::string& label) {
  std::lock_guard lock(windows_mutex_);
  windows_.erase(label);
}

}  // namespace platform::gtk
