// Browser, program start and window restore: recorded for the test, and
// carried out when the test asks for it.
#include <algorithm>
#include <cctype>

#include "../../posix/session_spawn.hpp"
#include "headless_backend.hpp"
#include "hub.hpp"
#include "module_reset.hpp"
#include "platform/headless.hpp"
#include "platform/system.hpp"

namespace platform::headless {
namespace {

using detail::hub;
using detail::touch;

// Guarded by hub().mutex; never destroyed, like the hub.
std::vector<std::string>& browser_urls = *new std::vector<std::string>;
std::optional<std::string>& browser_failure = *new std::optional<std::string>;
std::vector<std::vector<std::string>>& spawn_records = *new std::vector<std::vector<std::string>>;
// While false, a valid start is only recorded and reported as successful.
bool spawn_runs = false;
std::optional<std::string>& spawn_failure = *new std::optional<std::string>;
std::vector<RestoreRecord>& restores = *new std::vector<RestoreRecord>;

bool is_web_address(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(0, colon);
  // Taken as unsigned char because std::tolower is undefined for negative values, which plain char
  // can hold.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return (scheme == "http" || scheme == "https") && url.compare(colon, 3, "://") == 0;
}

}  // namespace

// Returns a copy, so the caller can read it without the lock while more addresses are recorded.
std::vector<std::string> opened_urls() {
  std::lock_guard lock(hub().mutex);
  return browser_urls;
}

void set_open_in_browser_failure(std::optional<std::string> message) {
  std::lock_guard lock(hub().mutex);
  browser_failure = std::move(message);
}

std::vector<std::vector<std::string>> spawned() {
  std::lock_guard lock(hub().mutex);
  return spawn_records;
}

void set_spawn_runs(bool run) {
  std::lock_guard lock(hub().mutex);
  spawn_runs = run;
}

void set_spawn_failure(std::optional<std::string> message) {
  std::lock_guard lock(hub().mutex);
  spawn_failure = std::move(message);
}

std::vector<RestoreRecord> restore_requests() {
  std::lock_guard lock(hub().mutex);
  return restores;
}

namespace detail {

// Clears the scripted failures along with the records, and goes back to recording program starts
// without running them.
void reset_system_records() {
  std::lock_guard lock(hub().mutex);
  browser_urls.clear();
  browser_failure.reset();
  spawn_records.clear();
  spawn_runs = false;
  spawn_failure.reset();
  restores.clear();
  touch();
}

}  // namespace detail
}  // namespace platform::headless

namespace platform {

using headless::detail::hub;
using headless::detail::touch;

Result<> open_in_browser(const std::string& url) {
  std::lock_guard lock(hub().mutex);
  // Recorded before the checks, so refused addresses show up in opened_urls() too. A bad address
  // is reported ahead of a scripted failure.
  headless::browser_urls.push_back(url);
  touch();
  if (!headless::is_web_address(url)) return failure("not an http(s) address: '" + url + "'");
  if (headless::browser_failure) return failure(*headless::browser_failure);
  return {};
}

// Each attempt is recorded, even an empty one. A missing program name is reported first, then a
// scripted failure; a real process starts only if neither applies and spawn_runs is set. The lock
// is released before that start, so it does not hold up other threads.
Result<> spawn_detached(const std::vector<std::string>& argv) {
  {
    std::lock_guard lock(hub().mutex);
    headless::spawn_records.push_back(argv);
    touch();
    if (argv.empty() || argv.front().empty()) return failure("no program to start");
    if (headless::spawn_failure) return failure(*headless::spawn_failure);
    if (!headless::spawn_runs) return {};
  }
  return posix::spawn_detached_process(argv);
}

// Picks the first open window whose title matches exactly, in label order: if "a" and "b" share a
// title, "a" is restored. lock_name plays no part in the search and is only recorded.
bool restore_window_by_title(const std::string& lock_name, const std::string& title) {
  std::shared_ptr<headless::detail::HeadlessWindow> target;
  auto backend = headless::detail::current_backend();
  if (backend && !backend->loop_ended()) {
    std::lock_guard lock(hub().mutex);
    for (const auto& [label, window] : backend->windows) {
      if (!window->state.closed && window->state.config.title == title) {
        // The shared pointer keeps the window alive once the lock is released, which must happen
        // because show, unminimize and set_focus each take it.
        target = window;
        break;
      }
    }
  }
  if (target) {
    (void)target->show();
    (void)target->unminimize();
    (void)target->set_focus();
  }
  std::lock_guard lock(hub().mutex);
  // Failed searches are recorded too. The flag says that a window was found, not that the three
  // calls succeeded, as it may have been closed in between.
  headless::restores.push_back(headless::RestoreRecord{lock_name, title, target != nullptr});
  touch();
  return target != nullptr;
}

}  // namespace platform
