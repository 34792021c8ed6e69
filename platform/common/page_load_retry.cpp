#include "page_load_retry.hpp"

#include "retry_delay.hpp"

namespace platform {
namespace {

std::string html_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string load_failure_page(std::string_view url, std::string_view reason, std::string_view note) {
  // Says what happened and what comes next; the engine's own page says neither.
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Not loaded</title><style>"
         "body{font-family:sans-serif;background:#111827;color:#e5e7eb;margin:0;display:flex;"
         "align-items:center;justify-content:center;height:100vh}main{max-width:36em;padding:2em}"
         "h1{font-size:1.4em;font-weight:600}p{line-height:1.5;color:#9ca3af}p.note{color:#fbbf24}"
         "</style></head><body><main>"
         "<h1>The page could not be loaded</h1><p>" +
         html_text(url) + "<br>" + html_text(reason.empty() ? "unknown error" : reason) + "</p>" +
         (note.empty() ? std::string() : "<p class=\"note\">" + html_text(note) + "</p>") +
         "<p>It is tried again by itself, at most 30 seconds apart. Press F5 to try now.</p>"
         "</main></body></html>";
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
