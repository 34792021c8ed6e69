// What the window does when a page does not load or the engine loses a
// process: the same failure page, retry and F5/Ctrl+R as every backend
// (common/page_load_retry.hpp), and a web view made anew when its browser
// process is gone.
#include <algorithm>
#include <iostream>

#include "url/url.hpp"
#include "web_window.hpp"

namespace platform::win32 {

std::unique_ptr<PageLoadRetry> WebWindow::make_load_retry() {
  PageLoadRetry::Primitives primitives;
  primitives.load = [this](const std::string& url) { run(Pending{Pending::Kind::Navigate, url}); };
  primitives.reload = [this] {
    if (!port_) return;
    if (auto done = port_->reload(); !done) std::cerr << "webview reload failed: " << done.error().message << '\n';
  };
  primitives.show_page = [this](const std::string& html, const std::string&) {
    if (!port_) return;
    failure_page_next_ = true;
    if (auto done = port_->show_html(html); !done) {
      failure_page_next_ = false;
      std::cerr << "webview could not show the failure page: " << done.error().message << '\n';
    }
  };
  primitives.start_timer = [this](unsigned seconds) { SetTimer(hwnd_, kRetryTimer, seconds * 1000, nullptr); };
  primitives.cancel_timer = [this] { KillTimer(hwnd_, kRetryTimer); };
  return std::make_unique<PageLoadRetry>(std::move(primitives));
}

bool WebWindow::navigation_starting(const StartingNavigation& navigation) {
  // Our own failure page is no navigation of the page's.
  if (failure_page_next_) {
    failure_page_next_ = false;
    retry_->load_started();
    return true;
  }
  NavigationRequest request(navigation.url, activation_of(navigation.user_initiated));
  const bool own = top_navigations_.is_own(navigation);
  // Not announced: a frame's, the engine's own (back, forward), or the
  // page's whose notice is still on its way.
  request.maybe_from_frame = !own;
  request.from_other_origin = !own;
  if (config_.on_navigation && !config_.on_navigation(request)) {
    if (!own && from_service(navigation.url)) top_navigations_.stopped(navigation.url, request.user_activation);
    return false;
  }
  current_url_ = navigation.url;
  retry_->load_started();
  return true;
}

void WebWindow::top_document_navigates(const std::string& url) {
  auto user_activation = top_navigations_.take_stopped(url);
  if (!user_activation) {
    top_navigations_.announced(url);
    return;
  }
  // Already stopped as a stranger's: what the page may have, it gets now.
  NavigationRequest request(url, *user_activation);
  if (config_.on_navigation && config_.on_navigation(request)) run(Pending{Pending::Kind::Navigate, url});
}

std::uint64_t WebWindow::activation_of(bool user_initiated) {
  if (!user_initiated) return 0;
  // The engine says whether a user action led to a request, not which one:
  // the system's last input stands for it, so that everything one click
  // led to shares one activation.
  LASTINPUTINFO input{sizeof input, 0};
  // Without the system's answer each request counts as an action of its own.
  if (!GetLastInputInfo(&input)) return last_activation_ += 1;
  if (input.dwTime < last_input_time_) input_time_wraps_ += std::uint64_t{1} << 32;
  last_input_time_ = input.dwTime;
  last_activation_ = std::max(last_activation_, input_time_wraps_ + input.dwTime + 1);
  return last_activation_;
}

void WebWindow::navigation_completed(bool success, const std::string& reason) {
  if (success) {
    retry_->load_committed();
  } else if (!current_url_.empty()) {
    retry_->load_failed(current_url_, reason);
  }
}

void WebWindow::process_failed(WebViewEvents::Failure failure) {
  if (gone_) return;
  if (failure == WebViewEvents::Failure::Renderer) {
    // The view lives on without its page: load it again.
    retry_->reload();
    return;
  }
  // The controller is dead with its browser process: a new environment and
  // controller, and the page again. Scripts sent meanwhile wait for it.
  std::cerr << "webview browser process ended; starting a new one\n";
  port_.reset();
  web_view_reported_ = false;
  web_view_error_.reset();
  failure_page_next_ = false;
  pending_.push_front(Pending{Pending::Kind::Navigate, current_url_.empty() ? config_.url : current_url_});
  if (auto started = start_web_view(); !started) {
    std::cerr << "webview could not be started again: " << started.error().message << '\n';
    web_view_started(std::unexpected(started.error()));
  }
}

// Page commands come from the service's own top document only: not from our
// failure page, nor from a page of another origin.
bool WebWindow::from_service(const std::string& source) const {
  auto from = url::Url::parse(source);
  auto service = url::Url::parse(config_.url);
  return from && service && from->origin() != "null" && from->origin() == service->origin();
}

}  // namespace platform::win32
