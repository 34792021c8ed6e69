#pragma once
// Push-to-talk: the global listener, the press/release state machine every
// token passes through, and binding from the page.
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "platform/app.hpp"
#include "platform/input.hpp"
#include "ptt_core/binding.hpp"

namespace state {
class AppState;
}

namespace ptt {

// A capture still binds at exactly this age; the first event after it ends it.
inline constexpr std::chrono::seconds kCaptureTimeout{5};

// Starts the suppression hooks and the listener thread (never joined). A
// listener that fails reports "push-to-talk hook stopped: <error>" and ends;
// the program carries on.
void start(const platform::AppHandle& app);

// One listener event: keys and buttons become tokens for handle_token;
// motion and the wheel are dropped.
void handle_event(const platform::AppHandle& app, state::AppState& state, const platform::input::Event& event);

// The state machine: captures while a capture runs, otherwise turns presses
// and releases of the bound token into press()/release() in the page. Repeats
// and the second report of an event change nothing. Called from the listener
// thread, the hook thread and the main thread; an unbound token takes only
// short locks and allocates nothing.
void handle_token(const platform::AppHandle& app, std::string_view token, bool pressed);
// The same for callers that keep the registered state at hand (the listener
// and the hooks), sparing the registry lookup on every event.
void handle_token(const platform::AppHandle& app, state::AppState& state, std::string_view token, bool pressed);

// Forced release (Quit, exit): clears the press state if the state is
// registered and always sends release() to the page.
void release_microphone(const platform::AppHandle& app);

// The binding a token stands for if it may serve as push-to-talk, else the
// user-facing reason.
std::expected<ptt_core::Binding, std::string> parse_bindable(std::string_view token);

// A token the page sent by navigation outside a capture: binds it, or tells
// the page why not (no state changes then).
void bind_from_web(const platform::AppHandle& app, std::string_view token);

}  // namespace ptt
