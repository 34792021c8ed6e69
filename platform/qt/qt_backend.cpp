#include "qt_backend.hpp"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QUrl>

#include <cstdlib>
#include <iostream>

#include "../freedesktop/main_thread.hpp"
#include "../posix/desktop/window_forwarding.hpp"
#include "../posix/xdg_dirs.hpp"
#include "input_gate.hpp"
#include "main_thread.hpp"
#include "web_profile.hpp"
#include "x_display_check.hpp"

namespace platform {
namespace {

// Qt keeps pointers to these for as long as the application lives. Chromium
// switches come from QTWEBENGINE_CHROMIUM_FLAGS alone, never from here.
int application_argc = 1;
char application_name[] = "nuvra-parlora";
char* application_argv[] = {application_name, nullptr};

}  // namespace

std::expected<std::shared_ptr<Backend>, BuildError> make_backend() {
  // Global input, the tray and focus handling all speak X11; under Wayland
  // this goes through XWayland.
  if (auto display = qt::check_x_display(); !display) {
    return std::unexpected(BuildError{BuildError::Kind::ContextUnavailable, display.error().message});
  }
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
    std::cerr << "Wayland session: running through XWayland; side buttons, and keys where the desktop "
                 "offers no global shortcut, are seen only while an X11 window has the focus\n";
  }
  if (!QCoreApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The engine's set-up report is for its developers, not on every start.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    // QtWebEngine shares its OpenGL contexts with the widgets that show it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Lives as long as the process: Qt and the engine tear down on its end.
    new QApplication(application_argc, application_argv);
    QApplication::setQuitOnLastWindowClosed(false);
  }
  qt::mark_main_thread();
  // The D-Bus tray and the portal queue their work on GLib's main context,
  // which Qt's event loop runs on Linux.
  freedesktop::mark_main_thread();
  auto backend = std::make_shared<qt::QtBackend>();
  posix::serve_window_forwarding({qt::post_to_main_thread, [weak = std::weak_ptr<qt::QtBackend>(backend)](
                                                               const std::string& title) {
                                    auto self = weak.lock();
                                    return self && self->bring_forward_window_titled(title);
                                  }});
  return backend;
}

}  // namespace platform

namespace platform::qt {
namespace {

// Scripts sent on the way out (a last release of push-to-talk) get this long
// to reach their pages.
constexpr int kScriptDrainMillis = 2000;
constexpr int kScriptDrainPollMillis = 5;

}  // namespace

std::shared_ptr<Window> QtBackend::get_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

Result<std::shared_ptr<Window>> QtBackend::create_window(WindowConfig config) {
  if (!on_main_thread()) return failure("windows can only be created on the main thread");
  if (config.label.empty()) return failure("a window needs a label");
  if (get_window(config.label)) return failure("a window labelled '" + config.label + "' already exists");
  // Only "is it an absolute address": the window loads it as the caller's
  // URL parser wrote it.
  const QUrl url(QString::fromStdString(config.url), QUrl::TolerantMode);
  if (!url.isValid() || url.isRelative()) {
    return failure("invalid window URL '" + config.url + "': " +
                   (url.isValid() ? std::string("not an absolute address") : url.errorString().toStdString()));
  }
  auto profile = web_profile_for(this->config.identifier);
  if (!profile) return std::unexpected(profile.error());

  const std::string label = config.label;
  auto window = WebWindow::create(
      std::move(config),
      WebWindow::Context{*profile, weak_from_this(), scripts_, this->config.default_window_icon,
                         this->config.identifier});
  if (!window) return std::unexpected(window.error());
  std::lock_guard lock(windows_mutex_);
  windows_.emplace(label, *window);
  return std::shared_ptr<Window>(*window);
}

Result<> QtBackend::create_tray(TrayConfig config) {
  if (!on_main_thread()) return failure("the tray can only be created on the main thread");
  auto tray = DesktopTray::create(std::move(config), weak_from_this());
  if (!tray) return std::unexpected(tray.error());
  trays_.push_back(std::move(*tray));
  return {};
}

void QtBackend::run_on_main_thread(std::function<void()> task) { post_to_main_thread(std::move(task)); }

void QtBackend::exit(int code) {
  post_to_main_thread([weak = weak_from_this(), code] {
    if (auto self = weak.lock()) self->begin_exit(code);
  });
}

Result<std::filesystem::path> QtBackend::config_dir() {
  return posix::app_folder(posix::xdg_config_home(), config.identifier);
}

int QtBackend::run(RunEventHandler on_run_event) {
  if (!on_main_thread()) {
    std::cerr << "the event loop must run on the thread that built the application\n";
    return 1;
  }
  on_run_event_ = std::move(on_run_event);
  exiting_ = false;
  ended_ = false;
  exit_code_ = 0;
  QEventLoop loop;
  loop_ = &loop;
  post_to_main_thread([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->start_up();
  });
  loop.exec();
  loop_ = nullptr;
  ended_ = true;
  emit_run_event(RunEvent::Kind::Exit, exit_code_);
  close_everything();
  return exit_code_;
}

void QtBackend::start_up() {
  if (exiting_ || !loop_) return;
  if (setup_hook) {
    auto ready = setup_hook(handle());
    if (!ready) {
      std::cerr << "Failed to setup app: " << ready.error().message << "\n";
      exiting_ = true;
      exit_code_ = 1;
      loop_->quit();
      return;
    }
  }
  emit_run_event(RunEvent::Kind::Ready, 0);
}

void QtBackend::begin_exit(int code) {
  if (exiting_ || !loop_) return;
  exiting_ = true;
  exit_code_ = code;
  close_input_to_windows();
  emit_run_event(RunEvent::Kind::ExitRequested, code);
  // Scripts the handler just sent are counted already; the loop keeps
  // running until their evaluations come back or the time is up.
  auto* drain = new QTimer(loop_);
  const QDeadlineTimer deadline(kScriptDrainMillis);
  auto finished = [this, deadline] {
    if (!scripts_->idle() && !deadline.hasExpired()) return false;
    if (loop_) loop_->quit();
    return true;
  };
  if (finished()) return;
  QObject::connect(drain, &QTimer::timeout, drain, [drain, finished] {
    if (finished()) drain->stop();
  });
  drain->start(kScriptDrainPollMillis);
}

void QtBackend::emit_run_event(RunEvent::Kind kind, int code) {
  if (!on_run_event_) return;
  RunEvent event{kind, code};
  on_run_event_(handle(), event);
}

void QtBackend::close_everything() {
  std::map<std::string, std::shared_ptr<WebWindow>, std::less<>> windows;
  {
    std::lock_guard lock(windows_mutex_);
    windows.swap(windows_);
  }
  for (auto& [label, window] : windows) window->destroy();
  trays_.clear();
}

void QtBackend::window_event(Window& window, WindowEvent& event) {
  if (ended_) return;
  if (window_event_handler) window_event_handler(window, event);
}

void QtBackend::page_call(Invoke invoke) { dispatch_invoke(handle(), std::move(invoke)); }

void QtBackend::window_destroyed(const std::string& label) {
  std::lock_guard lock(windows_mutex_);
  windows_.erase(label);
}

bool QtBackend::bring_forward_window_titled(const std::string& title) {
  std::vector<std::shared_ptr<WebWindow>> candidates;
  {
    std::lock_guard lock(windows_mutex_);
    for (auto& [label, window] : windows_) candidates.push_back(window);
  }
  for (auto& window : candidates) {
    if (window->alive() && window->title() == title) {
      window->bring_forward();
      return true;
    }
  }
  return false;
}

}  // namespace platform::qt
