/*
 * Reads, replaces and captures the push-to-talk binding held in the shared AppState;
 * set_ptt_binding changes that state only after parse_bindable accepts the token.
 */
#include "ptt/binding_commands.hpp"

#include "ptt/ptt.hpp"

namespace ptt {

BindingInfo get_ptt_binding(state::AppState& state) { return {state.binding_token(), state.binding_label()}; }

std::expected<BindingInfo, std::string> set_ptt_binding(const platform::AppHandle& app, state::AppState& state,
                                                        std::string_view token) {
  auto bindable = parse_bindable(token);
  if (!bindable) return std::unexpected(std::move(bindable.error()));
  state.set_binding(app, std::move(*bindable));
  // Read back from the state rather than built from the token, so the answer has the stored label
  // too.
  return get_ptt_binding(state);
}

void start_ptt_capture(const platform::AppHandle& app, state::AppState& state) {
  if (state.is_capturing()) {
    state.cancel_capture(app);
  } else {
    state.begin_capture(app);
  }
}

}  // namespace ptt
