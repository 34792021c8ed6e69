#pragma once
// Low-level hooks that keep the bound side button from other programs and
// report side buttons and keys to push-to-talk even when the listener fails.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/app.hpp"
#include "platform/input.hpp"

namespace state {
class AppState;
}

namespace suppress {

// Holds the application for the hook procedures, which get no context of
// their own, with its state as registered when the holder was set. Set once;
// never cleared.
class AppHolder {
 public:
  // False when already set (the given handle is dropped).
  bool set(const platform::AppHandle& app);
  // Null until set.
  const platform::AppHandle* get() const noexcept {
    const Held* held = held_.load(std::memory_order_acquire);
    return held ? &held->app : nullptr;
  }
  // The registered state; null until set, or when none was registered then.
  state::AppState* state() const noexcept {
    const Held* held = held_.load(std::memory_order_acquire);
    return held ? held->state.get() : nullptr;
  }

 private:
  struct Held {
    platform::AppHandle app;
    std::shared_ptr<state::AppState> state;
  };
  // Kept for the life of the process, so the hook thread can never see it go.
  std::atomic<const Held*> held_{nullptr};
};

extern AppHolder app_holder;

// Installs the hooks on a thread of their own (never joined), once per
// process; later calls change nothing.
void start(const platform::AppHandle& app);

// Reports side buttons to push-to-talk and swallows the bound one while
// another program's window (or none) is in front, outside a capture.
platform::input::HookResult mouse_hook(int code, std::uintptr_t wparam, const platform::input::MouseHookData& data);
// Reports named keys to push-to-talk; never swallows.
platform::input::HookResult keyboard_hook(int code, std::uintptr_t wparam,
                                          const platform::input::KeyboardHookData& data);

}  // namespace suppress
