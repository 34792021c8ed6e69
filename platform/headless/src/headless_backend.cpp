#include "headless_backend.hpp"

#include <iostream>

#include "../../posix/xdg_dirs.hpp"
#include "hub.hpp"

namespace platform::headless::detail {
namespace {

// Guarded by hub().mutex; never destroyed, like the hub.
std::shared_ptr<HeadlessBackend>& current = *new std::shared_ptr<HeadlessBackend>;
bool available = true;
bool no_display = false;
std::optional<std::string>& window_failure = *new std::optional<std::string>;
std::optional<std::string>& tray_failure = *new std::optional<std::string>;

}  // namespace

std::shared_ptr<HeadlessBackend> current_backend() {
  std::lock_guard lock(hub().mutex);
  return current;
}

std::shared_ptr<HeadlessBackend> current_backend_locked() { return current; }

void forget_current_backend() {
  std::lock_guard lock(hub().mutex);
  current.reset();
  touch();
}

void set_toolkit_available_flag(bool value, bool display_named) {
  std::lock_guard lock(hub().mutex);
  available = value;
  no_display = !value && !display_named;
}

void set_window_creation_failure(std::optional<std::string> message) {
  std::lock_guard lock(hub().mutex);
  window_failure = std::move(message);
}

void set_tray_creation_failure(std::optional<std::string> message) {
  std::lock_guard lock(hub().mutex);
  tray_failure = std::move(message);
}

std::optional<std::thread::id> HeadlessBackend::main_thread() const {
  auto id = main_thread_.load();
  if (id == std::thread::id()) return std::nullopt;
  return id;
}

bool HeadlessBackend::loop_ended() const {
  std::lock_guard lock(hub().mutex);
  return loop_ended_;
}

std::shared_ptr<Window> HeadlessBackend::get_window(std::string_view label) {
  std::lock_guard lock(hub().mutex);
  auto it = windows.find(label);
  if (it == windows.end() || it->second->state.closed) return nullptr;
  return it->second;
}

Result<std::shared_ptr<Window>> HeadlessBackend::create_window(WindowConfig config) {
  if (!on_main_thread()) return failure("windows can only be created on the main thread");
  if (loop_ended()) return failure("the application's event loop has ended");
  if (config.label.empty()) return failure("a window needs a label");
  if (config.url.empty()) return failure("window '" + config.label + "' has no URL to load");
  std::shared_ptr<HeadlessWindow> window;
  {
    std::lock_guard lock(hub().mutex);
    if (window_failure) return failure(*window_failure);
    auto it = windows.find(config.label);
    if (it != windows.end() && !it->second->state.closed) {
      return failure("a window labelled '" + config.label + "' already exists");
    }
    window = std::make_shared<HeadlessWindow>(weak_from_this(), config);
    windows.insert_or_assign(config.label, window);
    touch();
  }
  // The first load reaches the navigation handler once the loop gets to it,
  // as with a real web view.
  window->queue_navigation(config.url, NavigationRecord::Source::FirstLoad);
  return std::shared_ptr<Window>(window);
}

Result<> HeadlessBackend::create_tray(TrayConfig config) {
  if (!on_main_thread()) return failure("a tray icon can only be created on the main thread");
  std::lock_guard lock(hub().mutex);
  if (loop_ended_) return failure("the application's event loop has ended");
  if (tray_failure) return failure(*tray_failure);
  for (const auto& tray : trays) {
    if (tray->config.id == config.id) {
      return failure("a tray icon with id '" + config.id + "' already exists");
    }
  }
  auto record = std::make_shared<TrayRecord>();
  record->config = std::move(config);
  trays.push_back(std::move(record));
  touch();
  return {};
}

bool HeadlessBackend::post(std::function<void()> task) {
  std::unique_lock lock(hub().mutex);
  if (loop_ended_) {
    lock.unlock();
    return false;  // `task` is destroyed outside the lock
  }
  queue_.push_back(Task{std::move(task), std::nullopt});
  touch();
  return true;
}

void HeadlessBackend::run_on_main_thread(std::function<void()> task) { post(std::move(task)); }

void HeadlessBackend::exit(int code) {
  std::lock_guard lock(hub().mutex);
  if (loop_ended_) return;
  queue_.push_back(Task{{}, code});
  touch();
}

Result<std::filesystem::path> HeadlessBackend::config_dir() {
  return posix::app_folder(posix::xdg_config_home(), config.identifier);
}

void HeadlessBackend::deliver(RunEvent event) {
  {
    std::lock_guard lock(hub().mutex);
    run_events.push_back(event);
    touch();
  }
  if (on_run_event_) on_run_event_(handle(), event);
}

void HeadlessBackend::finish_exit(int code) {
  deliver(RunEvent{RunEvent::Kind::ExitRequested, code});
  deliver(RunEvent{RunEvent::Kind::Exit, code});
  std::deque<Task> dropped;
  {
    std::lock_guard lock(hub().mutex);
    exit_handled_ = true;
    loop_ended_ = true;
    exit_code_ = code;
    dropped.swap(queue_);
    touch();
  }
  // Dropped here, unlocked: a dropped page command answers its caller.
}

void HeadlessBackend::execute(Task& task) {
  if (task.exit_code) {
    bool first;
    {
      std::lock_guard lock(hub().mutex);
      first = !exit_handled_;
      exit_handled_ = true;
    }
    if (first) finish_exit(*task.exit_code);
    return;
  }
  if (task.work) task.work();
}

void HeadlessBackend::run_front_task(std::unique_lock<std::mutex>& lock) {
  Task task = std::move(queue_.front());
  queue_.pop_front();
  lock.unlock();
  execute(task);
  // What the task captured goes before the lock is taken again.
  task = Task{};
  lock.lock();
}

bool HeadlessBackend::pump_until(const std::function<bool()>& done) {
  std::unique_lock lock(hub().mutex);
  while (true) {
    hub().changed.wait(lock, [&] { return done() || loop_ended_ || !queue_.empty(); });
    if (done()) return true;
    if (loop_ended_) return false;
    run_front_task(lock);
  }
}

int HeadlessBackend::end_run(int code) {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(hub().mutex);
    loop_ended_ = true;
    dropped.swap(queue_);
    returned_code = code;
    touch();
  }
  return code;
}

int HeadlessBackend::run(RunEventHandler on_run_event) {
  {
    std::lock_guard lock(hub().mutex);
    if (started_) {
      std::cerr << "the application is already running\n";
      return 1;
    }
    started_ = true;
    on_run_event_ = std::move(on_run_event);
    main_thread_.store(std::this_thread::get_id());
    touch();
  }

  Result<> setup = setup_hook ? setup_hook(handle()) : Result<>{};
  {
    std::lock_guard lock(hub().mutex);
    setup_finished = true;
    setup_succeeded = setup.has_value();
    touch();
  }
  if (!setup) {
    std::cerr << "Failed to setup app: " << setup.error().message << std::endl;
    return end_run(1);
  }
  deliver(RunEvent{RunEvent::Kind::Ready, 0});

  std::unique_lock lock(hub().mutex);
  while (!exit_handled_) {
    hub().changed.wait(lock, [&] { return !queue_.empty(); });
    run_front_task(lock);
  }
  int code = exit_code_.value_or(0);
  lock.unlock();
  return end_run(code);
}

}  // namespace platform::headless::detail

namespace platform {

std::expected<std::shared_ptr<Backend>, BuildError> make_backend() {
  using namespace headless::detail;
  std::lock_guard lock(hub().mutex);
  if (no_display) return std::unexpected(BuildError{BuildError::Kind::NoDisplay, "no display named"});
  if (!available) {
    return std::unexpected(BuildError{BuildError::Kind::ContextUnavailable,
                                      "the headless toolkit was marked unavailable"});
  }
  current = std::make_shared<HeadlessBackend>();
  touch();
  return std::shared_ptr<Backend>(current);
}

}  // namespace platform
