/*
 * Feeds global input events into the push-to-talk state machine. start sets up the desktop
 * shortcut and the suppression hooks, then a detached thread stays in listen, whose callback
 * passes each event to handle_event; that names the key or button as a token and calls
 * handle_token.
 */
#include <iostream>
#include <string>
#include <thread>

#include "ptt/desktop_shortcut.hpp"
#include "ptt/ptt.hpp"
#include "ptt/tokens.hpp"
#include "state/app_state.hpp"
#include "suppress/suppress.hpp"

namespace ptt {

void handle_event(const platform::AppHandle& app, state::AppState& state, const platform::input::Event& event) {
  using Kind = platform::input::Event::Kind;
  switch (event.kind) {
    case Kind::KeyPress:
    case Kind::KeyRelease: {
      bool pressed = event.kind == Kind::KeyPress;
      // The view comes from a table made once, so ordinary events build no string here; an empty
      // view means the code is 512 or above, and key_token composes the text instead: 600 gives
      // "key:Unknown600".
      if (auto token = key_token_view(event.vk); !token.empty()) {
        handle_token(app, state, token, pressed);
      } else {
        handle_token(app, state, key_token(event.vk), pressed);
      }
      return;
    }
    case Kind::ButtonPress:
    case Kind::ButtonRelease: {
      bool pressed = event.kind == Kind::ButtonPress;
      if (auto token = button_token_view(event.button, event.button_number); !token.empty()) {
        handle_token(app, state, token, pressed);
      } else {
        handle_token(app, state, button_token(event.button, event.button_number), pressed);
      }
      return;
    }
    case Kind::MouseMove:
    case Kind::Wheel:
      return;
  }
}

void start(const platform::AppHandle& app) {
  // Before the input threads, which may change the binding it follows.
  if (auto state = state::AppState::of(app)) start_desktop_shortcut(app, *state);
  suppress::start(app);
  // A thread that cannot be started throws, and the program stops.
  std::thread([app] {
    // Registered before push-to-talk starts and kept for the whole run.
    auto state = state::AppState::of(app);
    if (!state) {
      std::cerr << "push-to-talk hook stopped: application state is not registered\n";
      return;
    }
    // The lambda borrows app and state from this thread's frame, which stays alive while listen
    // runs.
    platform::Error error =
        platform::input::listen([&](const platform::input::Event& event) { handle_event(app, *state, event); });
    std::cerr << ("push-to-talk hook stopped: " + error.message + "\n");
  }).detach();
}

}  // namespace ptt
