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

// The tray's record stays with the backend for the tests to look at.
class HeadlessTray final : public NativeTray {};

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

void HeadlessBackend::claim_main_thread() {
  // The first run takes its thread; a later one from elsewhere is refused.
  std::thread::id none;
  main_thread_.compare_exchange_strong(none, std::this_thread::get_id());
}

bool HeadlessBackend::loop_ended() const {
  std::lock_guard lock(hub().mutex);
  return loop_ended_;
}

Result<std::shared_ptr<NativeWindow>> HeadlessBackend::make_window(WindowConfig config, WindowParts) {
  std::shared_ptr<HeadlessWindow> window;
  {
    std::lock_guard lock(hub().mutex);
    if (window_failure) return failure(*window_failure);
    window = std::make_shared<HeadlessWindow>(std::static_pointer_cast<HeadlessBackend>(shared_from_this()), config);
    windows.insert_or_assign(config.label, window);
    touch();
  }
  // The first load reaches the navigation handler once the loop gets to it,
  // as with a real web view.
  window->queue_navigation(config.url, NavigationRecord::Source::FirstLoad);
  return std::shared_ptr<NativeWindow>(window);
}

Result<std::unique_ptr<NativeTray>> HeadlessBackend::make_tray(TrayConfig config) {
  std::lock_guard lock(hub().mutex);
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
  return std::make_unique<HeadlessTray>();
}

void HeadlessBackend::report_setup_failure(const std::string& text) { std::cerr << text << std::endl; }

bool HeadlessBackend::post(std::function<void()> task) {
  std::unique_lock lock(hub().mutex);
  if (loop_ended_) {
    lock.unlock();
    return false;  // `task` is destroyed outside the lock
  }
  queue_.push_back(std::move(task));
  touch();
  return true;
}

Result<std::filesystem::path> HeadlessBackend::config_dir() {
  return posix::app_folder(posix::xdg_config_home(), config.identifier);
}

void HeadlessBackend::setup_done(bool succeeded) {
  std::lock_guard lock(hub().mutex);
  setup_finished = true;
  setup_succeeded = succeeded;
  touch();
}

void HeadlessBackend::run_event_delivered(const RunEvent& event) {
  std::lock_guard lock(hub().mutex);
  run_events.push_back(event);
  touch();
}

void HeadlessBackend::run_returned(int code) {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(hub().mutex);
    loop_ended_ = true;
    dropped.swap(queue_);
    returned_code = code;
    touch();
  }
  // Dropped here, unlocked: a dropped page command answers its caller.
}

void HeadlessBackend::run_front_task(std::unique_lock<std::mutex>& lock) {
  auto task = std::move(queue_.front());
  queue_.pop_front();
  lock.unlock();
  if (task) task();
  // What the task captured goes before the lock is taken again.
  task = nullptr;
  lock.lock();
}

void HeadlessBackend::run_loop_while(const std::function<bool()>& keep_running, Clock::time_point deadline) {
  std::unique_lock lock(hub().mutex);
  quit_ = false;
  auto ready = [&] { return quit_ || !queue_.empty(); };
  while (!quit_ && keep_running()) {
    if (deadline == Clock::time_point::max()) {
      hub().changed.wait(lock, ready);
    } else if (!hub().changed.wait_until(lock, deadline, ready)) {
      break;
    }
    if (quit_) break;
    run_front_task(lock);
  }
  quit_ = false;
}

void HeadlessBackend::quit_loop() {
  std::lock_guard lock(hub().mutex);
  quit_ = true;
  touch();
}

bool HeadlessBackend::pump_until(const std::function<bool()>& done) {
  std::unique_lock lock(hub().mutex);
  while (true) {
    // An exit request ends a modal loop too: the way out does not wait for
    // a dialog.
    hub().changed.wait(lock, [&] { return done() || loop_ended_ || quit_ || !queue_.empty(); });
    if (done()) return true;
    if (loop_ended_ || quit_) return false;
    run_front_task(lock);
  }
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
