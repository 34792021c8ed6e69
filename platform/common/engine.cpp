#include "engine.hpp"

#include <iostream>

#include "window_errors.hpp"

#ifndef _WIN32
#include "../posix/exit_signals.hpp"
#endif

namespace platform {
namespace {

// Scripts sent on the way out (a last release of push-to-talk) get this long
// to reach their pages.
constexpr std::chrono::seconds kScriptDrain{2};

bool is_scheme_char(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

bool is_absolute_url(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!is_scheme_char(url[i], i == 0)) return false;
  }
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::shared_ptr<Window> Engine::get_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

Result<std::shared_ptr<Window>> Engine::create_window(WindowConfig config) {
  if (!on_main_thread()) return failure("windows can only be created on the main thread");
  if (ended()) return failure(application_ended_error());
  if (config.label.empty()) return failure("a window needs a label");
  if (get_window(config.label)) return failure("a window labelled '" + config.label + "' already exists");
  if (!is_absolute_url(config.url)) {
    return failure("invalid window URL '" + config.url + "': not an absolute address");
  }
  const std::string label = config.label;
  auto window = make_window(std::move(config),
                            WindowParts{weak_from_this(), scripts_, this->config.default_window_icon});
  if (!window) return std::unexpected(window.error());
  std::lock_guard lock(windows_mutex_);
  windows_.emplace(label, *window);
  return std::shared_ptr<Window>(*window);
}

Result<> Engine::create_tray(TrayConfig config) {
  if (!on_main_thread()) return failure("the tray can only be created on the main thread");
  if (ended()) return failure(application_ended_error());
  auto tray = make_tray(std::move(config));
  if (!tray) return std::unexpected(tray.error());
  trays_.push_back(std::move(*tray));
  return {};
}

void Engine::run_on_main_thread(std::function<void()> task) {
  if (ended()) return;
  // What is still queued when the loop ends never runs, even where the
  // toolkit's queue outlives the application.
  post([weak = weak_from_this(), task = std::move(task)] {
    auto self = weak.lock();
    if (self && !self->ended()) task();
  });
}

void Engine::exit(int code) {
  post([weak = weak_from_this(), code] {
    if (auto self = weak.lock()) self->begin_exit(code);
  });
}

int Engine::run(RunEventHandler on_run_event) {
  claim_main_thread();
  if (!on_main_thread()) {
    std::cerr << "the event loop must run on the thread that built the application\n";
    return 1;
  }
  Phase expected = Phase::Built;
  if (!phase_.compare_exchange_strong(expected, Phase::Running)) {
    std::cerr << (expected == Phase::Running ? "the application is already running\n"
                                             : "the application has run already\n");
    return 1;
  }
  on_run_event_ = std::move(on_run_event);

  // Setup comes first, before any task posted earlier (an exit included).
  Result<> ready = setup_hook ? setup_hook(handle()) : Result<>{};
  setup_done(ready.has_value());
  if (!ready) {
    // Ended before the report: a message box's own loop runs no task
    // posted for the application that failed.
    phase_.store(Phase::Ended);
    report_setup_failure("Failed to setup app: " + ready.error().message);
    return finish(1, false);
  }
  deliver(RunEvent::Kind::Ready, 0);

#ifndef _WIN32
  // A session that logs out (SIGTERM) or a terminal (SIGINT, SIGHUP) ends
  // the program the way Quit does, through this loop.
  posix::request_exit_on_signals([weak = weak_from_this()](int) {
    if (auto self = weak.lock()) self->exit(0);
  });
#endif
  run_loop_while([this] { return !exiting_; }, Clock::time_point::max());
  // The loop can also end on the system's word (a quit message).
  if (!exiting_) begin_exit(0);
  run_loop_while([this] { return !scripts_->idle(); }, drain_deadline_);
#ifndef _WIN32
  // Nothing takes an exit request any more: a signal ends the process.
  posix::request_exit_on_signals({});
#endif
  return finish(exit_code_, true);
}

int Engine::finish(int code, bool deliver_exit) {
  phase_.store(Phase::Ended);
  if (deliver_exit) deliver(RunEvent::Kind::Exit, code);
  close_everything();
  run_returned(code);
  return code;
}

void Engine::begin_exit(int code) {
  if (exiting_ || phase_.load() != Phase::Running) return;
  exiting_ = true;
  exit_code_ = code;
  deliver(RunEvent::Kind::ExitRequested, code);
  // Scripts the handler just sent are counted already; the loop keeps
  // running until their evaluations come back or the time is up.
  drain_deadline_ = Clock::now() + kScriptDrain;
  quit_loop();
}

void Engine::deliver(RunEvent::Kind kind, int code) {
  RunEvent event{kind, code};
  run_event_delivered(event);
  if (on_run_event_) on_run_event_(handle(), event);
}

void Engine::close_everything() {
  std::map<std::string, std::shared_ptr<NativeWindow>, std::less<>> windows;
  {
    std::lock_guard lock(windows_mutex_);
    windows.swap(windows_);
  }
  for (auto& [label, window] : windows) window->destroy();
  trays_.clear();
  leaving_.clear();
}

void Engine::window_event(Window& window, WindowEvent& event) {
  if (ended()) return;
  if (window_event_handler) window_event_handler(handle(), window, event);
}

void Engine::page_call(Invoke invoke) {
  if (ended()) {
    invoke.responder.reject(application_ended_error());
    return;
  }
  dispatch_invoke(handle(), std::move(invoke));
}

void Engine::window_destroyed(const std::string& label) {
  // Called from inside the window's own event handling: the window object
  // must outlive that call, so it leaves the table a moment later.
  std::shared_ptr<NativeWindow> leaving;
  {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    leaving = std::move(it->second);
    windows_.erase(it);
  }
  leaving_.push_back(leaving);
  post([weak = weak_from_this(), raw = leaving.get()] {
    auto self = weak.lock();
    if (!self) return;
    std::erase_if(self->leaving_, [raw](const auto& w) { return w.get() == raw; });
  });
}

}  // namespace platform
