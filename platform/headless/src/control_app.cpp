// Test control of the app, its windows and its tray.
#include <atomic>
#include <future>
#include <memory>

#include "../../common/invoke_bridge.hpp"
#include "headless_backend.hpp"
#include "hub.hpp"
#include "module_reset.hpp"
#include "platform/headless.hpp"

namespace platform::headless {

using detail::current_backend;
using detail::HeadlessBackend;
using detail::HeadlessWindow;
using detail::hub;
using detail::touch;

namespace {

std::shared_ptr<HeadlessWindow> find_window(const std::shared_ptr<HeadlessBackend>& backend,
                                            std::string_view label) {
  if (!backend) return nullptr;
  std::lock_guard lock(hub().mutex);
  auto it = backend->windows.find(label);
  return it == backend->windows.end() ? nullptr : it->second;
}

// Runs `task` on the backend's main thread and waits for it; inline when
// already there.
bool run_and_wait(const std::shared_ptr<HeadlessBackend>& backend, std::function<void()> task,
                  std::chrono::milliseconds timeout) {
  if (!backend) return false;
  if (backend->on_main_thread()) {
    task();
    return true;
  }
  auto done = std::make_shared<bool>(false);
  bool queued = backend->post([task = std::move(task), done] {
    task();
    std::lock_guard lock(hub().mutex);
    *done = true;
    touch();
  });
  if (!queued) return false;
  std::unique_lock lock(hub().mutex);
  return detail::wait_locked(lock, detail::deadline_after(timeout), [&] { return *done; });
}

}  // namespace

// ---------------------------------------------------------------- lifecycle

void reset() {
  detail::forget_current_backend();
  detail::set_toolkit_available_flag(true, true);
  detail::set_window_creation_failure(std::nullopt);
  detail::set_tray_creation_failure(std::nullopt);
  detail::reset_dialogs();
  detail::reset_system_records();
  detail::reset_listener();
  detail::reset_hooks();
  detail::reset_desktop_shortcut();
}

void set_toolkit_available(bool available, bool display_named) {
  detail::set_toolkit_available_flag(available, display_named);
}

std::optional<AppHandle> wait_for_app(std::chrono::milliseconds timeout) {
  // The app may not even be built yet: tests often start it on a thread.
  std::shared_ptr<HeadlessBackend> backend;
  std::unique_lock lock(hub().mutex);
  bool finished = detail::wait_locked(lock, detail::deadline_after(timeout), [&] {
    backend = detail::current_backend_locked();
    return backend && backend->setup_finished;
  });
  if (!finished || !backend->setup_succeeded) return std::nullopt;
  lock.unlock();
  return backend->handle();
}

std::optional<int> wait_for_exit(std::chrono::milliseconds timeout) {
  std::shared_ptr<HeadlessBackend> backend;
  std::unique_lock lock(hub().mutex);
  bool ended = detail::wait_locked(lock, detail::deadline_after(timeout), [&] {
    backend = detail::current_backend_locked();
    return backend && backend->returned_code.has_value();
  });
  if (!ended) return std::nullopt;
  return backend->returned_code;
}

std::vector<RunEvent> run_events() {
  auto backend = current_backend();
  if (!backend) return {};
  std::lock_guard lock(hub().mutex);
  return backend->run_events;
}

std::optional<std::thread::id> main_thread_id() {
  auto backend = current_backend();
  if (!backend) return std::nullopt;
  return backend->main_thread();
}

bool run_on_main(std::function<void()> task, std::chrono::milliseconds timeout) {
  return run_and_wait(current_backend(), std::move(task), timeout);
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = detail::deadline_after(timeout);
  while (true) {
    std::uint64_t seen;
    {
      std::lock_guard lock(hub().mutex);
      seen = hub().version;
    }
    if (condition()) return true;
    if (detail::Clock::now() >= deadline) return false;
    // The condition may depend on things the backend does not record, so it
    // is looked at again at least every few milliseconds.
    std::unique_lock lock(hub().mutex);
    auto slice = std::min(deadline, detail::Clock::now() + std::chrono::milliseconds(5));
    hub().changed.wait_until(lock, slice, [&] { return hub().version != seen; });
  }
}

void set_create_window_failure(std::optional<std::string> message) {
  detail::set_window_creation_failure(std::move(message));
}

void set_create_tray_failure(std::optional<std::string> message) {
  detail::set_tray_creation_failure(std::move(message));
}

// ------------------------------------------------------------------ windows

std::optional<WindowSnapshot> window(std::string_view label) {
  auto found = find_window(current_backend(), label);
  if (!found) return std::nullopt;
  std::lock_guard lock(hub().mutex);
  return found->state;
}

std::vector<std::string> window_labels() {
  auto backend = current_backend();
  if (!backend) return {};
  std::lock_guard lock(hub().mutex);
  std::vector<std::string> labels;
  for (const auto& [label, w] : backend->windows) labels.push_back(label);
  return labels;
}

std::vector<std::string> evals(std::string_view label) {
  auto found = find_window(current_backend(), label);
  if (!found) return {};
  std::lock_guard lock(hub().mutex);
  return found->scripts;
}

bool wait_for_evals(std::string_view label,
                    const std::function<bool(const std::vector<std::string>&)>& predicate,
                    std::chrono::milliseconds timeout) {
  // The window may not exist yet when the wait starts.
  return wait_until([&] { return predicate(evals(label)); }, timeout);
}

std::vector<std::string> wait_for_eval_count(std::string_view label, std::size_t count,
                                             std::chrono::milliseconds timeout) {
  std::vector<std::string> seen;
  wait_for_evals(
      label,
      [&](const std::vector<std::string>& scripts) {
        seen = scripts;
        return scripts.size() >= count;
      },
      timeout);
  return seen;
}

bool wait_for_eval(std::string_view label, std::string_view script,
                   std::chrono::milliseconds timeout) {
  return wait_for_evals(
      label,
      [&](const std::vector<std::string>& scripts) {
        for (const auto& s : scripts) {
          if (s == script) return true;
        }
        return false;
      },
      timeout);
}

bool wait_for_navigations_settled(std::string_view label, std::chrono::milliseconds timeout) {
  auto backend = current_backend();
  auto found = find_window(backend, label);
  if (!found) return false;
  std::unique_lock lock(hub().mutex);
  return detail::wait_locked(lock, detail::deadline_after(timeout),
                             [&] { return found->pending_navigations == 0; });
}

NavigationOutcome navigate_page(std::string_view label, const NavigationRequest& url,
                                std::chrono::milliseconds timeout) {
  auto backend = current_backend();
  auto found = find_window(backend, label);
  if (!found || backend->get_window(label) == nullptr) return NavigationOutcome::NoWindow;
  if (backend->on_main_thread()) {
    return found->decide_navigation(url, NavigationRecord::Source::Page)
               ? NavigationOutcome::Allowed
               : NavigationOutcome::Cancelled;
  }
  auto decision = std::make_shared<std::optional<bool>>();
  bool queued = found->queue_navigation(url, NavigationRecord::Source::Page, [decision](bool allowed) {
    std::lock_guard lock(hub().mutex);
    *decision = allowed;
    touch();
  });
  if (!queued) return NavigationOutcome::TimedOut;
  std::unique_lock lock(hub().mutex);
  if (!detail::wait_locked(lock, detail::deadline_after(timeout),
                           [&] { return decision->has_value(); })) {
    return NavigationOutcome::TimedOut;
  }
  return **decision ? NavigationOutcome::Allowed : NavigationOutcome::Cancelled;
}

bool request_new_window(std::string_view label, const NavigationRequest& url,
                        std::chrono::milliseconds timeout) {
  auto backend = current_backend();
  auto found = find_window(backend, label);
  if (!found || backend->get_window(label) == nullptr) return false;
  return run_and_wait(
      backend,
      [found, url] {
        std::function<void(const NavigationRequest&)> handler;
        {
          std::lock_guard lock(hub().mutex);
          handler = found->state.config.on_new_window;
        }
        if (handler) handler(url);
      },
      timeout);
}

std::future<bool> request_media_async(std::string_view label, const MediaRequest& request) {
  auto answer = std::make_shared<std::promise<bool>>();
  auto future = answer->get_future();
  auto backend = current_backend();
  auto found = find_window(backend, label);
  if (!found || backend->get_window(label) == nullptr) return future;
  backend->post([found, request, answer] {
    found->request_media(request, [answer](bool granted) {
      answer->set_value(granted);
      std::lock_guard lock(hub().mutex);
      touch();
    });
  });
  return future;
}

std::optional<bool> request_media(std::string_view label, const MediaRequest& request,
                                  std::chrono::milliseconds timeout) {
  auto answer = request_media_async(label, request);
  if (answer.wait_for(timeout) != std::future_status::ready) return std::nullopt;
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return std::nullopt;
  }
}

namespace {

// Main thread: one window event through the product's handler.
WindowEvent deliver_window_event(const std::shared_ptr<HeadlessBackend>& backend,
                                 const std::shared_ptr<HeadlessWindow>& target,
                                 WindowEvent::Kind kind) {
  WindowEvent event{kind};
  backend->window_event(*target, event);
  return event;
}

}  // namespace

CloseOutcome press_close_button(std::string_view label, std::chrono::milliseconds timeout) {
  auto backend = current_backend();
  auto found = find_window(backend, label);
  if (!found || backend->get_window(label) == nullptr) return CloseOutcome::NoWindow;
  auto outcome = std::make_shared<CloseOutcome>(CloseOutcome::TimedOut);
  bool ran = run_and_wait(
      backend,
      [backend, found, outcome] {
        auto event = deliver_window_event(backend, found, WindowEvent::Kind::CloseRequested);
        if (event.close_prevented) {
          *outcome = CloseOutcome::Prevented;
          return;
        }
        found->destroy();
        deliver_window_event(backend, found, WindowEvent::Kind::Destroyed);
        backend->window_destroyed(found->label());
        *outcome = CloseOutcome::Closed;
      },
      timeout);
  if (!ran) return CloseOutcome::TimedOut;
  std::lock_guard lock(hub().mutex);
  return *outcome;
}

bool send_window_event(std::string_view label, WindowEvent::Kind kind,
                       std::chrono::milliseconds timeout) {
  auto backend = current_backend();
  auto found = find_window(backend, label);
  if (!found || backend->get_window(label) == nullptr) return false;
  return run_and_wait(
      backend, [backend, found, kind] { deliver_window_event(backend, found, kind); }, timeout);
}

bool minimize_window(std::string_view label) {
  auto found = find_window(current_backend(), label);
  if (!found) return false;
  std::lock_guard lock(hub().mutex);
  if (found->state.closed) return false;
  found->state.minimized = true;
  found->state.focused = false;
  touch();
  return true;
}

std::future<InvokeResult> invoke_async(std::string_view label, const std::string& command,
                                       nlohmann::json args) {
  static std::atomic<std::uint64_t> next_call_id{1};
  nlohmann::json message{{"key", "headless"}, {"id", next_call_id++}, {"command", command}, {"args", args}};
  return post_page_message(label, message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::future<InvokeResult> post_page_message(std::string_view label, const std::string& text) {
  auto promise = std::make_shared<std::promise<InvokeResult>>();
  auto future = promise->get_future();
  auto backend = current_backend();
  if (!backend || backend->get_window(label) == nullptr) {
    promise->set_value(InvokeResult{true, false, "no window labelled '" + std::string(label) + "'"});
    return future;
  }
  auto parsed = parse_invoke_message(text);
  if (!parsed) {
    // As a web view does: answered when the message named its call.
    promise->set_value(parsed.error().answer_to ? InvokeResult{true, false, parsed.error().reason} : InvokeResult{});
    return future;
  }
  auto call = page_call(std::move(*parsed), std::string(label), [promise](bool ok, const nlohmann::json& value) {
    promise->set_value(InvokeResult{true, ok, value});
  });
  if (!call) return future;  // rejected already
  // Held by the task: a task dropped at exit still answers (rejects) the call.
  auto held = std::make_shared<Invoke>(std::move(*call));
  std::weak_ptr<HeadlessBackend> weak = backend;
  backend->post([weak, held] {
    if (auto owner = weak.lock()) owner->page_call(std::move(*held));
  });
  return future;
}

InvokeResult invoke(std::string_view label, const std::string& command, nlohmann::json args,
                    std::chrono::milliseconds timeout) {
  auto future = invoke_async(label, command, std::move(args));
  if (future.wait_for(timeout) != std::future_status::ready) return InvokeResult{};
  return future.get();
}

// --------------------------------------------------------------------- tray

std::optional<TraySnapshot> tray() {
  auto backend = current_backend();
  if (!backend) return std::nullopt;
  std::lock_guard lock(hub().mutex);
  if (backend->trays.empty()) return std::nullopt;
  const auto& first = backend->trays.front();
  return TraySnapshot{first->config, first->menu_opened};
}

namespace {

std::shared_ptr<detail::TrayRecord> first_tray(const std::shared_ptr<HeadlessBackend>& backend) {
  if (!backend) return nullptr;
  std::lock_guard lock(hub().mutex);
  return backend->trays.empty() ? nullptr : backend->trays.front();
}

}  // namespace

bool fire_tray_event(const TrayEvent& event, std::chrono::milliseconds timeout) {
  auto backend = current_backend();
  auto record = first_tray(backend);
  if (!record) return false;
  return run_and_wait(
      backend,
      [backend, record, event] {
        std::function<void(const AppHandle&, const TrayEvent&)> handler;
        bool opens_menu;
        {
          std::lock_guard lock(hub().mutex);
          handler = record->config.on_tray_event;
          bool menu_button = event.button == TrayEvent::Button::Right ||
                             (event.button == TrayEvent::Button::Left &&
                              record->config.menu_on_left_click);
          opens_menu = event.kind == TrayEvent::Kind::Click &&
                       event.state == TrayEvent::ButtonState::Up && menu_button &&
                       !record->config.menu.empty();
        }
        if (handler) handler(backend->handle(), event);
        if (opens_menu) {
          std::lock_guard lock(hub().mutex);
          ++record->menu_opened;
          touch();
        }
      },
      timeout);
}

bool click_tray(TrayEvent::Button button, std::chrono::milliseconds timeout) {
  auto deadline = detail::deadline_after(timeout);
  TrayEvent down{TrayEvent::Kind::Click, button, TrayEvent::ButtonState::Down};
  if (!fire_tray_event(down, timeout)) return false;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - detail::Clock::now());
  TrayEvent up{TrayEvent::Kind::Click, button, TrayEvent::ButtonState::Up};
  return fire_tray_event(up, std::max(left, std::chrono::milliseconds(0)));
}

bool choose_tray_item(const std::string& id, std::chrono::milliseconds timeout) {
  auto backend = current_backend();
  auto record = first_tray(backend);
  if (!record) return false;
  return run_and_wait(
      backend,
      [backend, record, id] {
        std::function<void(const AppHandle&, const std::string&)> handler;
        {
          std::lock_guard lock(hub().mutex);
          handler = record->config.on_menu_event;
        }
        if (handler) handler(backend->handle(), id);
      },
      timeout);
}

bool report_tray_shown(bool shown, std::chrono::milliseconds timeout) {
  auto backend = current_backend();
  auto record = first_tray(backend);
  if (!record) return false;
  return run_and_wait(
      backend,
      [backend, record, shown] {
        std::function<void(const AppHandle&, bool)> handler;
        {
          std::lock_guard lock(hub().mutex);
          handler = record->config.on_shown_changed;
        }
        if (handler) handler(backend->handle(), shown);
      },
      timeout);
}

}  // namespace platform::headless
