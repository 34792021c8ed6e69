/*
 * Stands in for a real window by writing each operation into memory under the hub lock and waking
 * waiters, without drawing anything. Once destroyed, a window refuses show, hide, eval and
 * navigate but keeps its records readable. Navigation takes two steps: queue_navigation posts a
 * task to the backend, and decide_navigation later asks the handler and stores the outcome.
 * pending_navigations links the two, so a waiter can tell when queued decisions have been made.
 */
#include "headless_window.hpp"

#include "headless_backend.hpp"
#include "hub.hpp"
#include "../../common/window_errors.hpp"

namespace platform::headless::detail {

HeadlessWindow::HeadlessWindow(std::weak_ptr<HeadlessBackend> backend, WindowConfig config)
    : backend_(backend),
      media_permissions_(config.url, [backend](std::function<void()> task) {
        // The backend's window map owns this window, so a strong pointer here would form a cycle.
        // A task arriving after the backend is gone is dropped.
        if (auto alive = backend.lock()) alive->post(std::move(task));
      }) {
  // Moved only in the body, because the initializers above still read config.url.
  state.config = std::move(config);
}

void HeadlessWindow::request_media(const MediaRequest& request,
                                   std::function<void(bool granted)> answer) {
  media_permissions_.request(request, std::move(answer));
}

std::string HeadlessWindow::label() const { return state.config.label; }

Result<> HeadlessWindow::record_call(const char* call) {
  std::lock_guard lock(hub().mutex);
  if (state.closed) return failure(window_closed_error(state.config.label));
  state.calls.emplace_back(call);
  std::string_view name = call;
  if (name == "show") state.visible = true;
  // Hiding also takes the focus away, but showing does not give it. set_focus does not check
  // visibility, so a hidden window can end up focused.
  if (name == "hide") state.visible = state.focused = false;
  if (name == "unminimize") state.minimized = false;
  if (name == "set_focus") state.focused = true;
  touch();
  return {};
}

Result<> HeadlessWindow::show() { return record_call("show"); }
Result<> HeadlessWindow::hide() { return record_call("hide"); }
Result<> HeadlessWindow::unminimize() { return record_call("unminimize"); }
Result<> HeadlessWindow::set_focus() { return record_call("set_focus"); }

Result<> HeadlessWindow::eval(std::string script) {
  std::lock_guard lock(hub().mutex);
  if (state.closed) return failure(window_closed_error(state.config.label));
  scripts.push_back(std::move(script));
  touch();
  return {};
}

// Success means only that the decision was queued; the handler may still refuse the address. The
// call stays in navigate_calls even when the loop has ended and an error is returned.
Result<> HeadlessWindow::navigate(std::string url) {
  {
    std::lock_guard lock(hub().mutex);
    if (state.closed) return failure(window_closed_error(state.config.label));
    state.navigate_calls.push_back(url);
    touch();
  }
  // Like a real web view, a load the program starts is put to the
  // navigation handler too.
  if (!queue_navigation(std::move(url), NavigationRecord::Source::Navigate)) {
    return failure(application_ended_error());
  }
  return {};
}

bool HeadlessWindow::is_visible() const {
  std::lock_guard lock(hub().mutex);
  return state.visible;
}

void HeadlessWindow::destroy() {
  std::lock_guard lock(hub().mutex);
  state.closed = true;
  state.visible = state.focused = false;
  touch();
}

bool HeadlessWindow::queue_navigation(NavigationRequest url, NavigationRecord::Source source,
                                      std::function<void(bool)> decided) {
  auto backend = backend_.lock();
  if (!backend) return false;
  {
    std::lock_guard lock(hub().mutex);
    // Counted before posting, since the main thread may run the task and count down before post
    // returns. A refused post takes the count back below.
    ++pending_navigations;
  }
  auto self = shared_from_this();
  bool queued = backend->post([self, url = std::move(url), source, decided = std::move(decided)] {
    bool allowed = self->decide_navigation(url, source);
    if (decided) decided(allowed);
  });
  if (!queued) {
    std::lock_guard lock(hub().mutex);
    --pending_navigations;
    touch();
  }
  return queued;
}

bool HeadlessWindow::decide_navigation(const NavigationRequest& url, NavigationRecord::Source source) {
  std::function<bool(const NavigationRequest&)> handler;
  {
    std::lock_guard lock(hub().mutex);
    // Copied so the handler runs without the lock and can call window methods that take it.
    handler = state.config.on_navigation;
  }
  bool allowed = handler ? handler(url) : true;
  std::lock_guard lock(hub().mutex);
  state.navigations.push_back(NavigationRecord{url.url, source, allowed});
  if (allowed) state.current_url = url.url;
  --pending_navigations;
  touch();
  return allowed;
}

}  // namespace platform::headless::detail
