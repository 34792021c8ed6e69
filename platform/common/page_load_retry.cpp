#include "page_load_retry.hpp"

#include "failed_load_page.hpp"
#include "retry_delay.hpp"

namespace platform {

// One failure page for every backend.
std::string load_failure_page(std::string_view url, std::string_view reason, std::string_view note) {
  return failed_load_page_html(url, reason, note);
}

PageLoadRetry::PageLoadRetry(Primitives primitives, std::string note)
    : primitives_(std::move(primitives)), note_(std::move(note)) {}

void PageLoadRetry::load_failed(const std::string& url, std::string_view reason) {
  if (url.empty()) return;
  failed_url_ = url;
  failure_page_next_ = true;
  delay_seconds_ = next_retry_delay_seconds(delay_seconds_);
  primitives_.start_timer(delay_seconds_);
  primitives_.show_page(load_failure_page(url, reason, note_), url);
}

void PageLoadRetry::load_started() {
  on_failure_page_ = failure_page_next_;
  failure_page_next_ = false;
}

void PageLoadRetry::load_committed() {
  if (on_failure_page_) return;
  // A page came: the next failure starts the back-off afresh.
  failed_url_.clear();
  delay_seconds_ = 0;
  primitives_.cancel_timer();
}

void PageLoadRetry::timer_fired() {
  // Still on the failed page: try it again. A failure reschedules.
  if (!failed_url_.empty()) primitives_.load(failed_url_);
}

void PageLoadRetry::reload() {
  primitives_.cancel_timer();
  if (!failed_url_.empty()) {
    primitives_.load(failed_url_);
  } else {
    primitives_.reload();
  }
}

}  // namespace platform
