#include <mutex>
#include <string_view>

#include "platform/system.hpp"
#include "ptt/ptt.hpp"
#include "state/app_state.hpp"
#include "suppress/hook_key_tokens.hpp"
#include "suppress/suppress.hpp"

namespace suppress {
namespace {

using platform::input::HookResult;

// A side-button press or release (the rare case, kept out of the hook's
// pass-on path).
[[gnu::noinline]] HookResult side_button(bool pressed, const platform::input::MouseHookData& data) {
  std::uint32_t button = data.mouse_data >> 16;
  std::string_view token;
  if (button == 1) token = "mouse:1";
  else if (button == 2) token = "mouse:2";
  else return HookResult::PassOn;

  const platform::AppHandle* app = app_holder.get();
  if (!app) return HookResult::PassOn;
  state::AppState* state = app_holder.state();
  if (!state) return HookResult::PassOn;
  ptt::handle_token(*app, *state, token, pressed);

  // During a capture the button still reaches whatever is in front.
  if (state->is_capturing()) return HookResult::PassOn;
  bool is_binding;
  {
    std::lock_guard lock(state->binding_mutex);
    is_binding = state->binding.is_extra_mouse_button() && state->binding == token;
  }
  if (!is_binding) return HookResult::PassOn;
  // Our own window gets the button (its page ignores it); any other program
  // would navigate back or forward. What counts is the window the button goes
  // to, the one under the pointer, not the active one.
  auto receiver = platform::input::receiving_window_process(data);
  if (!receiver || *receiver != platform::current_process_id()) return HookResult::Swallow;
  return HookResult::PassOn;
}

[[gnu::noinline]] HookResult key(bool pressed, std::uint32_t vk) {
  const platform::AppHandle* app = app_holder.get();
  state::AppState* state = app_holder.state();
  if (!app || !state) return HookResult::PassOn;
  std::string_view token = hook_key_token(vk);
  if (token.empty()) return HookResult::PassOn;
  ptt::handle_token(*app, *state, token, pressed);
  return HookResult::PassOn;
}

}  // namespace

HookResult mouse_hook(int code, std::uintptr_t wparam, const platform::input::MouseHookData& data) {
  using namespace platform::input;
  // Every pointer motion of the desktop waits for this: leave at once.
  if (code != kHcAction || (wparam != kWmXButtonDown && wparam != kWmXButtonUp)) [[likely]] {
    return HookResult::PassOn;
  }
  return side_button(wparam == kWmXButtonDown, data);
}

HookResult keyboard_hook(int code, std::uintptr_t wparam, const platform::input::KeyboardHookData& data) {
  using namespace platform::input;
  if (code != kHcAction) return HookResult::PassOn;
  bool pressed = wparam == kWmKeyDown || wparam == kWmSysKeyDown;
  if (!pressed && wparam != kWmKeyUp && wparam != kWmSysKeyUp) return HookResult::PassOn;
  return key(pressed, data.vk_code);
}

}  // namespace suppress
