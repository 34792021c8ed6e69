// Low-level hooks: procedures belong to the thread that installed them and
// run there, inside wait_message, while the injecting test waits for the
// decision.
#include <algorithm>
#include <deque>
#include <map>
#include <memory>

#include "hub.hpp"
#include "module_reset.hpp"
#include "platform/headless.hpp"
#include "platform/input.hpp"
#include "platform/system.hpp"

namespace platform::headless {
namespace {

using detail::hub;
using detail::touch;

// One injected event on its way to one hook thread. It is shared by the injector and the hook
// thread, so an injector that times out can leave while the procedure still runs and later writes
// its result here.
struct HookCall {
  bool mouse;
  int code;
  std::uintptr_t wparam;
  std::uint32_t data;
  bool done = false;
  std::optional<input::HookResult> result;  // nullopt: the procedure was gone
};

// What one thread has installed: at most one procedure of each kind, both served from a single
// inbox.
struct HookThread {
  input::MouseHookProc mouse = nullptr;
  input::KeyboardHookProc keyboard = nullptr;
  std::uint64_t mouse_order = 0;  // installation order: newest runs first
  std::uint64_t keyboard_order = 0;
  std::deque<std::shared_ptr<HookCall>> inbox;
  bool quit = false;
  bool waiting = false;
};

// Guarded by hub().mutex; never destroyed, like the hub.
std::map<std::thread::id, HookThread>& threads = *new std::map<std::thread::id, HookThread>;
// Shared by both kinds of hook and not cleared by reset_hooks, so hooks that survive a reset still
// sort correctly against newer ones.
std::uint64_t install_counter = 0;
std::size_t mouse_installs = 0;
std::size_t keyboard_installs = 0;
std::optional<std::string>& mouse_failure = *new std::optional<std::string>;
std::optional<std::string>& keyboard_failure = *new std::optional<std::string>;
// While this is true the process id below is ignored and the current process is reported. Once it
// is false, an empty id is passed on as it is.
bool foreground_is_self = true;
std::optional<std::uint32_t>& foreground_pid = *new std::optional<std::uint32_t>;
bool pointer_is_self = true;
std::optional<std::uint32_t>& pointer_pid = *new std::optional<std::uint32_t>;

// Call with hub().mutex held and follow with touch(), or the injector sleeps on until its
// deadline.
void finish(HookCall& call, std::optional<input::HookResult> result) {
  call.result = result;
  call.done = true;
}

// Like the system, a thread's hooks go away when the thread ends.
struct ThreadExitCleanup {
  ~ThreadExitCleanup() { input::uninstall_hooks(); }
};

// Call with hub().mutex held. The first call on a thread also arms the cleanup at thread exit,
// which takes the lock itself. An entry is created if the thread has none, even when no hook is
// installed.
HookThread& this_thread_entry() {
  thread_local ThreadExitCleanup cleanup;
  (void)cleanup;
  return threads[std::this_thread::get_id()];
}

// Asks the hooks one after another, newest first, until one swallows the event. With thread A
// installed as 1 and B as 3, B is asked first, and A only if B does not swallow. The timeout
// covers the whole chain, not each hook. The result is empty when no hook answered or time ran
// out. A thread that has such a hook itself cannot answer while it blocks here.
std::optional<input::HookResult> inject(bool mouse, int code, std::uintptr_t wparam,
                                        std::uint32_t data, std::chrono::milliseconds timeout) {
  auto deadline = detail::deadline_after(timeout);
  std::unique_lock lock(hub().mutex);
  // Holds thread ids rather than iterators, because the waits below release the lock and a thread
  // may remove its entry meanwhile.
  std::vector<std::pair<std::uint64_t, std::thread::id>> chain;
  for (const auto& [id, entry] : threads) {
    if (mouse && entry.mouse) chain.emplace_back(entry.mouse_order, id);
    if (!mouse && entry.keyboard) chain.emplace_back(entry.keyboard_order, id);
  }
  // Sorting through reverse iterators puts the highest installation order first.
  std::sort(chain.rbegin(), chain.rend());
  std::optional<input::HookResult> decision;
  for (const auto& [order, id] : chain) {
    auto it = threads.find(id);
    if (it == threads.end()) continue;
    auto call = std::make_shared<HookCall>(HookCall{mouse, code, wparam, data, false, std::nullopt});
    it->second.inbox.push_back(call);
    touch();
    if (!detail::wait_locked(lock, deadline, [&] { return call->done; })) {
      // Withdraws the unanswered call so a later wait_message does not run it. The entry is looked
      // up again because it may have gone during the wait. If the hook thread has already taken
      // the call, there is nothing to remove.
      auto again = threads.find(id);
      if (again != threads.end()) {
        auto& inbox = again->second.inbox;
        inbox.erase(std::remove(inbox.begin(), inbox.end(), call), inbox.end());
      }
      // A timeout also discards the answers of hooks asked earlier in the chain.
      return std::nullopt;
    }
    // This hook was removed before it answered, so the next one is asked as if it had not been
    // there.
    if (!call->result) continue;
    decision = call->result;
    if (*decision == input::HookResult::Swallow) break;
  }
  return decision;
}

}  // namespace

// Affects later installs only; hooks already in place keep working. An empty message lets installs
// succeed again.
void set_mouse_hook_failure(std::optional<std::string> message) {
  std::lock_guard lock(hub().mutex);
  mouse_failure = std::move(message);
}

void set_keyboard_hook_failure(std::optional<std::string> message) {
  std::lock_guard lock(hub().mutex);
  keyboard_failure = std::move(message);
}

HookSnapshot hooks() {
  std::lock_guard lock(hub().mutex);
  HookSnapshot snapshot;
  // Counts successful installs since the last reset, replaced and removed hooks included, while
  // the installed flags show what is in place now.
  snapshot.mouse_installs = mouse_installs;
  snapshot.keyboard_installs = keyboard_installs;
  for (const auto& [id, entry] : threads) {
    snapshot.mouse_installed |= entry.mouse != nullptr;
    snapshot.keyboard_installed |= entry.keyboard != nullptr;
    snapshot.waiting += entry.waiting ? 1 : 0;
  }
  return snapshot;
}

// The same thread must both have the hook and be blocked in wait_message. A hook that is installed
// but not yet being served does not count.
bool wait_for_mouse_hook(std::chrono::milliseconds timeout) {
  std::unique_lock lock(hub().mutex);
  return detail::wait_locked(lock, detail::deadline_after(timeout), [] {
    return std::any_of(threads.begin(), threads.end(),
                       [](const auto& item) { return item.second.mouse && item.second.waiting; });
  });
}

bool wait_for_keyboard_hook(std::chrono::milliseconds timeout) {
  std::unique_lock lock(hub().mutex);
  return detail::wait_locked(lock, detail::deadline_after(timeout), [] {
    return std::any_of(threads.begin(), threads.end(), [](const auto& item) {
      return item.second.keyboard && item.second.waiting;
    });
  });
}

std::optional<input::HookResult> inject_mouse_hook(std::uintptr_t wparam, std::uint32_t mouse_data,
                                                   int code, std::chrono::milliseconds timeout) {
  return inject(true, code, wparam, mouse_data, timeout);
}

std::optional<input::HookResult> inject_keyboard_hook(std::uintptr_t wparam, std::uint32_t vk,
                                                      int code, std::chrono::milliseconds timeout) {
  return inject(false, code, wparam, vk, timeout);
}

// Listeners are handed the event first, and still get it when the hook swallows it. Only the
// hook's decision is returned, without waiting for the listeners.
std::optional<input::HookResult> inject_key_both(bool press, std::uint32_t vk,
                                                 std::chrono::milliseconds timeout) {
  inject_input(input::Event{press ? input::Event::Kind::KeyPress : input::Event::Kind::KeyRelease,
                            vk});
  return inject_keyboard_hook(press ? input::kWmKeyDown : input::kWmKeyUp, vk, input::kHcAction,
                              timeout);
}

std::optional<input::HookResult> inject_side_button_both(bool press, std::uint32_t button,
                                                         std::chrono::milliseconds timeout) {
  inject_input(input::Event{
      press ? input::Event::Kind::ButtonPress : input::Event::Kind::ButtonRelease, 0,
      input::Event::Button::Other, button});
  return inject_mouse_hook(press ? input::kWmXButtonDown : input::kWmXButtonUp,
                           xbutton_data(button), input::kHcAction, timeout);
}

// Reaches the threads that have an entry now. One that is busy keeps the flag and sees it at its
// next wait_message.
void post_hook_quit() {
  std::lock_guard lock(hub().mutex);
  for (auto& [id, entry] : threads) entry.quit = true;
  touch();
}

void set_foreground_process(std::optional<std::uint32_t> pid) {
  std::lock_guard lock(hub().mutex);
  foreground_is_self = false;
  foreground_pid = pid;
}

void set_pointer_process(std::optional<std::uint32_t> pid) {
  std::lock_guard lock(hub().mutex);
  pointer_is_self = false;
  pointer_pid = pid;
}

namespace detail {

// Leaves the thread entries alone, since they belong to threads that may still be running. After a
// reset hooks() can therefore report an installed hook with an install count of zero.
void reset_hooks() {
  std::lock_guard lock(hub().mutex);
  mouse_installs = 0;
  keyboard_installs = 0;
  mouse_failure.reset();
  keyboard_failure.reset();
  foreground_is_self = true;
  foreground_pid.reset();
  pointer_is_self = true;
  pointer_pid.reset();
  touch();
}

}  // namespace detail
}  // namespace platform::headless

namespace platform::input {

using headless::detail::hub;
using headless::detail::touch;

Result<> install_mouse_hook(MouseHookProc proc) {
  if (!proc) return failure("no hook procedure given");
  std::lock_guard lock(hub().mutex);
  // Checked before the entry is created, so a refused install leaves no trace of the thread.
  if (headless::mouse_failure) return failure(*headless::mouse_failure);
  auto& entry = headless::this_thread_entry();
  entry.mouse = proc;
  // Installing again on the same thread replaces the procedure and moves it to the front of the
  // chain.
  entry.mouse_order = ++headless::install_counter;
  ++headless::mouse_installs;
  touch();
  return {};
}

Result<> install_keyboard_hook(KeyboardHookProc proc) {
  if (!proc) return failure("no hook procedure given");
  std::lock_guard lock(hub().mutex);
  if (headless::keyboard_failure) return failure(*headless::keyboard_failure);
  auto& entry = headless::this_thread_entry();
  entry.keyboard = proc;
  entry.keyboard_order = ++headless::install_counter;
  ++headless::keyboard_installs;
  touch();
  return {};
}

// Handles one injected call and returns 1, or returns 0 for a quit request, so a hook thread calls
// it in a loop.
int wait_message() {
  std::unique_lock lock(hub().mutex);
  // The reference stays valid while waiting: other threads' inserts and erases do not move map
  // elements, and only this thread erases its own entry.
  auto& entry = headless::this_thread_entry();
  entry.waiting = true;
  touch();
  hub().changed.wait(lock, [&] { return entry.quit || !entry.inbox.empty(); });
  entry.waiting = false;
  touch();
  // Quit goes before waiting calls. Those stay in the inbox for a later wait_message, or until
  // uninstall_hooks finishes them.
  if (entry.quit) {
    entry.quit = false;
    return 0;
  }
  auto call = entry.inbox.front();
  entry.inbox.pop_front();
  // Copied because the entry must not be used after unlocking: the procedure may call
  // uninstall_hooks, which erases it.
  MouseHookProc mouse = entry.mouse;
  KeyboardHookProc keyboard = entry.keyboard;
  lock.unlock();
  std::optional<HookResult> result;
  if (call->mouse && mouse) result = mouse(call->code, call->wparam, MouseHookData{call->data});
  if (!call->mouse && keyboard) {
    result = keyboard(call->code, call->wparam, KeyboardHookData{call->data});
  }
  lock.lock();
  headless::finish(*call, result);
  touch();
  return 1;
}

void uninstall_hooks() {
  std::lock_guard lock(hub().mutex);
  auto it = headless::threads.find(std::this_thread::get_id());
  if (it == headless::threads.end()) return;
  // Releases injectors waiting on these calls at once, with no result, so they can go on to the
  // next hook.
  for (auto& call : it->second.inbox) headless::finish(*call, std::nullopt);
  headless::threads.erase(it);
  touch();
}

std::optional<std::uint32_t> foreground_window_process() {
  std::lock_guard lock(hub().mutex);
  if (headless::foreground_is_self) return current_process_id();
  return headless::foreground_pid;
}

std::optional<std::uint32_t> receiving_window_process(const MouseHookData&) {
  std::lock_guard lock(hub().mutex);
  if (headless::pointer_is_self) return current_process_id();
  return headless::pointer_pid;
}

}  // namespace platform::input

