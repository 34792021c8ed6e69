#pragma once
// What the page's binding commands do; decoding and answering is the
// dispatcher's job.
#include <expected>
#include <string>
#include <string_view>

#include "platform/app.hpp"
#include "state/app_state.hpp"

namespace ptt {

struct BindingInfo {
  std::string token;
  std::string label;
};

BindingInfo get_ptt_binding(state::AppState& state);
// Installs and saves the token's binding and reports the binding now in
// force; an unusable token changes nothing and gives the user-facing reason.
std::expected<BindingInfo, std::string> set_ptt_binding(const platform::AppHandle& app, state::AppState& state,
                                                        std::string_view token);
// Toggles: cancels a running capture, otherwise begins one.
void start_ptt_capture(const platform::AppHandle& app, state::AppState& state);

}  // namespace ptt
