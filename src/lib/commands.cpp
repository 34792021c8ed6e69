#include "lib/commands.hpp"

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ptt/binding_commands.hpp"
#include "state/app_state.hpp"

namespace lib {
namespace {

using nlohmann::json;

json to_json(const ptt::BindingInfo& info) { return json{{"token", info.token}, {"label", info.label}}; }

// Rejects the call when the state is not registered (never after start-up).
std::shared_ptr<state::AppState> state_for(const platform::AppHandle& app, platform::Invoke& invoke) {
  auto state = state::AppState::of(app);
  if (!state) invoke.responder.reject("state not managed for command `" + invoke.command + "`: application state");
  return state;
}

// The string argument `name`, or a rejection naming what is wrong with it.
std::optional<std::string> string_arg(platform::Invoke& invoke, const std::string& name) {
  auto reject = [&](const std::string& reason) {
    invoke.responder.reject("invalid args `" + name + "` for command `" + invoke.command + "`: " + reason);
    return std::nullopt;
  };
  if (!invoke.args.is_object()) return reject("arguments must be an object");
  auto member = invoke.args.find(name);
  if (member == invoke.args.end()) return reject("missing required key " + name);
  if (!member->is_string()) return reject(std::string("expected a string, got ") + member->type_name());
  return member->get<std::string>();
}

}  // namespace

bool dispatch_command(const platform::AppHandle& app, platform::Invoke& invoke) {
  if (invoke.command == "get_ptt_binding") {
    if (auto state = state_for(app, invoke)) invoke.responder.resolve(to_json(ptt::get_ptt_binding(*state)));
    return true;
  }
  if (invoke.command == "set_ptt_binding") {
    auto state = state_for(app, invoke);
    if (!state) return true;
    auto token = string_arg(invoke, "token");
    if (!token) return true;
    auto result = ptt::set_ptt_binding(app, *state, *token);
    if (result) {
      invoke.responder.resolve(to_json(*result));
    } else {
      invoke.responder.reject(json(result.error()));
    }
    return true;
  }
  if (invoke.command == "start_ptt_capture") {
    if (auto state = state_for(app, invoke)) {
      ptt::start_ptt_capture(app, *state);
      invoke.responder.resolve(nullptr);
    }
    return true;
  }
  return false;
}

}  // namespace lib
