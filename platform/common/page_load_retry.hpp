#pragma once
// What a browser user expects of a page that does not come: F5 and Ctrl+R
// load it again, and a page that failed to load (service unreachable,
// network down) is shown as a small page that says so and is tried again
// by itself, after 1 s, then twice as long each time up to every 30 s
// (retry_delay.hpp), until it loads or the view goes elsewhere. Every
// backend feeds it its engine's load events and gives it these primitives.
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// The failure page: where and why, the window's `note` (if any), all
// HTML-escaped, and what comes next.
std::string load_failure_page(std::string_view url, std::string_view reason, std::string_view note = {});

class PageLoadRetry {
 public:
  struct Primitives {
    std::function<void(const std::string& url)> load;
    std::function<void()> reload;  // the current page again
    // Shows `html` in place of the engine's page for `url`; its load comes
    // back as load_started and load_committed like any other.
    std::function<void(const std::string& html, const std::string& url)> show_page;
    // One timer at a time: starting replaces the previous one.
    std::function<void(unsigned seconds)> start_timer;
    std::function<void()> cancel_timer;
  };

  // Main thread, as every call below. `note` is said on the failure page.
  explicit PageLoadRetry(Primitives primitives, std::string note = {});

  // A top-level load failed, not on purpose (the backend leaves out loads a
  // newer navigation or a policy stopped): the failure page, and a try later.
  void load_failed(const std::string& url, std::string_view reason);
  void load_started();
  void load_committed();
  void timer_fired();
  // F5 or Ctrl+R: the failed page again at once, or else a reload.
  void reload();

 private:
  Primitives primitives_;
  std::string note_;
  std::string failed_url_;   // empty while the last load succeeded
  unsigned delay_seconds_ = 0;  // the wait before the next try
  // The next load started is the failure page.
  bool failure_page_next_ = false;
  bool on_failure_page_ = false;
};

}  // namespace platform
