/*
 * Forwards calls made on an application handle to one shared Backend, and keeps that backend's
 * registry of values by type and its fallback for page commands. App and its handles hold the same
 * backend, so a value stored through one handle is found through another. Builder only collects
 * callbacks here; build() moves them into the backend.
 */
#include "platform/app.hpp"

#include "platform/backend.hpp"

namespace platform {

AppHandle::AppHandle(std::shared_ptr<Backend> backend) : backend_(std::move(backend)) {}

bool AppHandle::manage_erased(std::type_index type, std::shared_ptr<void> value) const {
  return backend_->manage(type, std::move(value));
}

std::shared_ptr<void> AppHandle::state_erased(std::type_index type) const {
  return backend_->state(type);
}

std::shared_ptr<Window> AppHandle::get_window(std::string_view label) const {
  return backend_->get_window(label);
}

Result<std::shared_ptr<Window>> AppHandle::create_window(WindowConfig config) const {
  return backend_->create_window(std::move(config));
}

Result<> AppHandle::create_tray(TrayConfig config) const {
  return backend_->create_tray(std::move(config));
}

std::optional<Image> AppHandle::default_window_icon() const {
  return backend_->config.default_window_icon;
}

void AppHandle::run_on_main_thread(std::function<void()> task) const {
  backend_->run_on_main_thread(std::move(task));
}

void AppHandle::exit(int code) const { backend_->exit(code); }

Result<std::filesystem::path> AppHandle::config_dir() const { return backend_->config_dir(); }

App::App(std::shared_ptr<Backend> backend) : backend_(std::move(backend)) {}

AppHandle App::handle() const { return AppHandle(backend_); }

int App::run(RunEventHandler on_run_event) { return backend_->run(std::move(on_run_event)); }

Builder& Builder::invoke_handler(InvokeHandler handler) {
  invoke_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::on_window_event(WindowEventHandler handler) {
  window_event_ = std::move(handler);
  return *this;
}

// The first value of a type stays: a second call for that type returns false and leaves the stored
// one in place.
bool Backend::manage(std::type_index type, std::shared_ptr<void> value) {
  std::lock_guard lock(registry_mutex_);
  return registry_.try_emplace(type, std::move(value)).second;
}

// Null when nothing of that type is managed. The pointer is copied under the lock, so the caller
// shares ownership.
std::shared_ptr<void> Backend::state(std::type_index type) {
  std::lock_guard lock(registry_mutex_);
  auto it = registry_.find(type);
  return it == registry_.end() ? nullptr : it->second;
}

// With no handler, or one that returns false, the call is rejected unless already answered. After
// true nothing is sent here, so the answer is the handler's to give.
void Backend::dispatch_invoke(const AppHandle& app, Invoke invoke) {
  bool handled = invoke_handler && invoke_handler(app, invoke);
  if (!handled && !invoke.responder.answered()) {
    invoke.responder.reject("command " + invoke.command + " not found");
  }
}

}  // namespace platform
