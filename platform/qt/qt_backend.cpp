#include "qt_backend.hpp"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "../freedesktop/desktop_tray.hpp"
#include "../freedesktop/main_thread.hpp"
#include "../posix/desktop/window_forwarding.hpp"
#include "../posix/xdg_dirs.hpp"
#include "platform/dialog.hpp"
#include "input_gate.hpp"
#include "main_thread.hpp"
#include "web_profile.hpp"
#include "web_window.hpp"
#include "x_display_check.hpp"
#include "xembed_tray_icon.hpp"

namespace platform {
namespace {

// Qt keeps pointers to these for as long as the application lives. Chromium
// switches come from QTWEBENGINE_CHROMIUM_FLAGS alone, never from here.
int application_argc = 1;
char application_name[] = "nuvra-parlora";
char* application_argv[] = {application_name, nullptr};

}  // namespace

std::expected<std::shared_ptr<Backend>, BuildError> make_backend() {
  auto named = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  if (!named("DISPLAY") && !named("WAYLAND_DISPLAY")) {
    return std::unexpected(BuildError{BuildError::Kind::NoDisplay, "DISPLAY or WAYLAND_DISPLAY is not set"});
  }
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

bool QtBackend::on_main_thread() const { return qt::on_main_thread(); }

bool QtBackend::post(std::function<void()> task) {
  if (!QCoreApplication::instance()) return false;
  post_to_main_thread(std::move(task));
  return true;
}

void QtBackend::run_loop_while(const std::function<bool()>& keep_running, Clock::time_point deadline) {
  quit_ = false;
  bool timed_out = false;
  QTimer timer;
  if (deadline != Clock::time_point::max()) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&timed_out] { timed_out = true; });
    timer.start(static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT32_MAX)));
  }
  QEventLoop loop;
  while (!quit_ && !timed_out && keep_running()) loop.processEvents(QEventLoop::WaitForMoreEvents);
  quit_ = false;
}

void QtBackend::quit_loop() {
  quit_ = true;
  // Wakes a loop that waits for events.
  if (auto* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
  // The engine ends its loop only on the way out; from then on the pages
  // get no more input: a held key's repeats would keep the last scripts
  // waiting.
  close_input_to_windows();
}

Result<std::shared_ptr<NativeWindow>> QtBackend::make_window(WindowConfig config, WindowParts parts) {
  auto profile = web_profile_for(this->config.identifier);
  if (!profile) return std::unexpected(profile.error());
  auto window = WebWindow::create(std::move(config),
                                  WebWindow::Context{*profile, std::move(parts.host), std::move(parts.scripts),
                                                     std::move(parts.fallback_icon), this->config.identifier});
  if (!window) return std::unexpected(window.error());
  std::erase_if(windows_, [](const auto& weak) { return weak.expired(); });
  windows_.push_back(*window);
  return std::shared_ptr<NativeWindow>(*window);
}

Result<std::unique_ptr<NativeTray>> QtBackend::make_tray(TrayConfig config) {
  auto tray = freedesktop::DesktopTray::create(std::move(config), weak_from_this(), &XEmbedTrayIcon::create);
  if (!tray) return std::unexpected(tray.error());
  return std::unique_ptr<NativeTray>(std::move(*tray));
}

void QtBackend::report_setup_failure(const std::string& text) {
  std::cerr << text << "\n";
  // Started from the menu, nobody sees stderr: the dialog says it.
  show_message(MessageKind::Error, config.product_name.empty() ? "Error" : config.product_name, text);
}

Result<std::filesystem::path> QtBackend::config_dir() {
  return posix::app_folder(posix::xdg_config_home(), config.identifier);
}

bool QtBackend::bring_forward_window_titled(const std::string& title) {
  for (const auto& weak : windows_) {
    auto window = weak.lock();
    if (window && window->alive() && window->title() == title) {
      window->bring_forward();
      return true;
    }
  }
  return false;
}

}  // namespace platform::qt
