// Message boxes answered by script, or held open until the test closes them.
#include <deque>
#include <memory>

#include "headless_backend.hpp"
#include "hub.hpp"
#include "module_reset.hpp"
#include "platform/dialog.hpp"
#include "platform/headless.hpp"

namespace platform::headless {
namespace {

using detail::hub;
using detail::touch;

// Guarded by hub().mutex; never destroyed, like the hub.
std::vector<std::shared_ptr<DialogRecord>>& shown = *new std::vector<std::shared_ptr<DialogRecord>>;
std::deque<bool>& answers = *new std::deque<bool>;
bool holding = false;

bool next_answer() {
  if (answers.empty()) return false;
  bool answer = answers.front();
  answers.pop_front();
  return answer;
}

void close(DialogRecord& dialog, std::optional<bool> answer) {
  dialog.open = false;
  if (dialog.kind == DialogRecord::Kind::Question) {
    dialog.answer = answer ? *answer : next_answer();
  }
}

bool show(DialogRecord::Kind kind, const std::string& title, const std::string& text) {
  auto dialog = std::make_shared<DialogRecord>(
      DialogRecord{kind, title, text, std::this_thread::get_id(), true, false});
  {
    std::lock_guard lock(hub().mutex);
    shown.push_back(dialog);
    if (!holding) close(*dialog, std::nullopt);
    touch();
  }
  auto still_open = [&] { return dialog->open; };
  // On the main thread a modal dialog keeps the loop going underneath it.
  auto backend = detail::current_backend();
  if (backend && backend->on_main_thread()) {
    if (!backend->pump_until([&] { return !still_open(); })) {
      // The application ended underneath the dialog, which goes with it.
      std::lock_guard lock(hub().mutex);
      if (dialog->open) close(*dialog, false);
      touch();
    }
  } else {
    std::unique_lock lock(hub().mutex);
    hub().changed.wait(lock, [&] { return !still_open(); });
  }
  std::lock_guard lock(hub().mutex);
  return dialog->answer;
}

}  // namespace

void queue_answers(std::vector<bool> more) {
  std::lock_guard lock(hub().mutex);
  answers.insert(answers.end(), more.begin(), more.end());
}

void hold_dialogs(bool hold) {
  std::lock_guard lock(hub().mutex);
  holding = hold;
}

bool dismiss_dialog(std::optional<bool> answer) {
  std::lock_guard lock(hub().mutex);
  for (auto& dialog : shown) {
    if (dialog->open) {
      close(*dialog, answer);
      touch();
      return true;
    }
  }
  return false;
}

std::vector<DialogRecord> dialogs() {
  std::lock_guard lock(hub().mutex);
  std::vector<DialogRecord> copy;
  for (const auto& dialog : shown) copy.push_back(*dialog);
  return copy;
}

std::vector<DialogRecord> wait_for_dialog_count(std::size_t count,
                                                std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(hub().mutex);
    detail::wait_locked(lock, detail::deadline_after(timeout),
                        [&] { return shown.size() >= count; });
  }
  return dialogs();
}

std::optional<DialogRecord> wait_for_open_dialog(std::chrono::milliseconds timeout) {
  std::unique_lock lock(hub().mutex);
  std::optional<DialogRecord> found;
  detail::wait_locked(lock, detail::deadline_after(timeout), [&] {
    for (const auto& dialog : shown) {
      if (dialog->open) {
        found = *dialog;
        return true;
      }
    }
    return false;
  });
  return found;
}

namespace detail {

void reset_dialogs() {
  std::lock_guard lock(hub().mutex);
  answers.clear();
  holding = false;
  for (auto& dialog : shown) {
    if (dialog->open) close(*dialog, false);
  }
  shown.clear();
  touch();
}

}  // namespace detail
}  // namespace platform::headless

namespace platform {

void show_message(MessageKind kind, const std::string& title, const std::string& text) {
  using Kind = headless::DialogRecord::Kind;
  headless::show(kind == MessageKind::Error ? Kind::Error : kind == MessageKind::Warning ? Kind::Warning : Kind::Info,
                 title, text);
}

bool ask_yes_no(const std::string& title, const std::string& text) {
  return headless::show(headless::DialogRecord::Kind::Question, title, text);
}

}  // namespace platform
