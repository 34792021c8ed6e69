// The desktop's shortcut service, played by the test: it says whether the
// session wants one, records what the product binds and fires the handlers.
#include <mutex>

#include "module_reset.hpp"
#include "platform/desktop_shortcut.hpp"
#include "platform/headless.hpp"

namespace platform {
namespace {

struct ShortcutRecords {
  std::mutex mutex;
  bool wanted = false;
  bool started = false;
  input::DesktopShortcutHandlers handlers;
  std::vector<std::optional<std::uint32_t>> bindings;
};

ShortcutRecords& records() {
  static auto* made = new ShortcutRecords;  // outlives detached product threads
  return *made;
}

input::DesktopShortcutHandlers started_handlers() {
  std::lock_guard lock(records().mutex);
  return records().handlers;
}

}  // namespace

namespace input {

bool desktop_shortcut_wanted() {
  std::lock_guard lock(records().mutex);
  return records().wanted;
}

void start_desktop_shortcut(DesktopShortcutHandlers handlers) {
  std::lock_guard lock(records().mutex);
  records().started = true;
  records().handlers = std::move(handlers);
}

void bind_desktop_shortcut(std::optional<std::uint32_t> vk) {
  std::lock_guard lock(records().mutex);
  records().bindings.push_back(vk);
}

}  // namespace input

namespace headless {

void set_desktop_shortcut_wanted(bool wanted) {
  std::lock_guard lock(records().mutex);
  records().wanted = wanted;
}

bool desktop_shortcut_started() {
  std::lock_guard lock(records().mutex);
  return records().started;
}

std::vector<std::optional<std::uint32_t>> desktop_shortcut_bindings() {
  std::lock_guard lock(records().mutex);
  return records().bindings;
}

void desktop_shortcut_changed(bool pressed) {
  if (auto handlers = started_handlers(); handlers.changed) handlers.changed(pressed);
}
void desktop_shortcut_bound(const std::string& trigger) {
  if (auto handlers = started_handlers(); handlers.bound) handlers.bound(trigger);
}
void desktop_shortcut_lost() {
  if (auto handlers = started_handlers(); handlers.lost) handlers.lost();
}
void desktop_shortcut_failed(const std::string& message) {
  if (auto handlers = started_handlers(); handlers.failed) handlers.failed(message);
}

}  // namespace headless

namespace headless::detail {

void reset_desktop_shortcut() {
  std::lock_guard lock(records().mutex);
  records().wanted = false;
  records().started = false;
  records().handlers = {};
  records().bindings.clear();
}

}  // namespace headless::detail
}  // namespace platform
