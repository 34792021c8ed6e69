#include <mutex>
#include <string>

#include "main_window/eval.hpp"
#include "ptt/ptt.hpp"
#include "ptt/snippets.hpp"
#include "state/app_state.hpp"

namespace ptt {
namespace {

// Outside a capture: presses and releases of the bound token. Runs with the
// capture lock held, so a capture cannot begin between the decision and the
// press it leads to (a press after the capture's release would never end).
void handle_push(const platform::AppHandle& app, state::AppState& state, std::string_view token, bool pressed) {
  {
    std::lock_guard ignore(state.ignore_mutex);
    if (state.ignore_until_release && *state.ignore_until_release == token) {
      // The key that just completed a capture: its repeats and its release
      // must not start push-to-talk.
      if (!pressed) state.ignore_until_release.reset();
      return;
    }
  }
  bool is_binding;
  {
    std::lock_guard binding(state.binding_mutex);
    is_binding = state.binding == token;
  }
  // Any other key or button leaves the press state alone.
  if (!is_binding) return;

  // The page call is handed over before the lock goes, so the page hears
  // press and release in the order the state changed (eval never waits).
  std::lock_guard ptt(state.ptt_mutex);
  if (pressed && !state.ptt_state.pressed) {
    state.ptt_state.pressed = true;
    main_window::eval(app, snippets::kPress);
  } else if (!pressed && state.ptt_state.pressed) {
    state.ptt_state.pressed = false;
    main_window::eval(app, snippets::kRelease);
  }
}

// Ends the running capture whose lock is held; clears the ignored token.
void end_capture(state::AppState& state, std::unique_lock<std::mutex>& capture) {
  state.capture.reset();
  {
    std::lock_guard ignore(state.ignore_mutex);
    state.ignore_until_release.reset();
  }
  capture.unlock();
}

}  // namespace

void handle_token(const platform::AppHandle& app, std::string_view token, bool pressed) {
  if (auto state = state::AppState::of(app)) handle_token(app, *state, token, pressed);
}

void handle_token(const platform::AppHandle& app, state::AppState& state, std::string_view token, bool pressed) {
  std::unique_lock capture(state.capture_mutex);
  if (!state.capture) {
    handle_push(app, state, token, pressed);
    return;
  }

  if (state.clock->now() - state.capture->started > kCaptureTimeout) {
    // Used up: the late event binds nothing.
    end_capture(state, capture);
    main_window::eval(app, snippets::kCancelledTimeout);
    return;
  }
  if (!pressed) return;
  if (token == "key:Escape") {
    end_capture(state, capture);
    main_window::eval(app, snippets::kCancelledEscape);
    return;
  }

  auto bindable = parse_bindable(token);
  if (!bindable) {
    // The capture goes on with its original start.
    main_window::eval(app, snippets::capture_error(bindable.error()));
    return;
  }
  {
    std::lock_guard ignore(state.ignore_mutex);
    state.ignore_until_release = std::string(token);
  }
  state.capture.reset();
  capture.unlock();
  state.set_binding(app, std::move(*bindable));
}

void release_microphone(const platform::AppHandle& app) {
  if (auto state = state::AppState::of(app)) {
    std::lock_guard ptt(state->ptt_mutex);
    state->ptt_state.pressed = false;
    // Sent even when nothing was pressed: the page may think otherwise.
    main_window::eval(app, snippets::kRelease);
    return;
  }
  main_window::eval(app, snippets::kRelease);
}

void bind_from_web(const platform::AppHandle& app, std::string_view token) {
  auto bindable = parse_bindable(token);
  if (!bindable) {
    main_window::eval(app, snippets::capture_error(bindable.error()));
    return;
  }
  state::AppState::of(app)->set_binding(app, std::move(*bindable));
}

}  // namespace ptt
