#include "ptt/desktop_shortcut.hpp"

#include <atomic>
#include <charconv>
#include <iostream>
#include <memory>
#include <string>

#include "main_window/eval.hpp"
#include "platform/desktop_shortcut.hpp"
#include "ptt/ptt.hpp"
#include "ptt/snippets.hpp"
#include "ptt/tokens.hpp"
#include "state/app_state.hpp"

namespace ptt {
namespace {

constexpr std::string_view kPrefix = "push-to-talk shortcut: ";

void say(const std::string& message) { std::cerr << (std::string(kPrefix) + message + "\n"); }

// Bindings whose input the desktop's shortcut cannot carry are said once.
void follow_binding(const ptt_core::Binding& binding) {
  // Bindings change on the input threads too (a capture).
  static std::atomic<bool> mouse_told{false};
  auto vk = key_code_of(binding.text());
  if (!vk && binding.is_mouse() && !mouse_told.exchange(true)) {
    say("a mouse button cannot be a desktop shortcut; " + binding.label() +
        " only works while one of this program's windows has focus");
  }
  platform::input::bind_desktop_shortcut(vk);
}

}  // namespace

std::optional<std::uint32_t> key_code_of(std::string_view token) {
  if (!token.starts_with("key:")) return std::nullopt;
  for (std::uint32_t vk = 0; vk < 256; ++vk) {
    if (key_token_view(vk) == token) return vk;
  }
  // Keys Windows has no code for are numbered above 255.
  std::string_view number = token.substr(4);
  if (!number.starts_with("Unknown")) return std::nullopt;
  number.remove_prefix(7);
  std::uint32_t vk = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), vk);
  if (error != std::errc() || end != number.data() + number.size() || number.empty()) return std::nullopt;
  return vk;
}

void start_desktop_shortcut(const platform::AppHandle& app, state::AppState& state) {
  if (!platform::input::desktop_shortcut_wanted()) return;
  // Registered for the whole run, as the listener keeps it.
  std::shared_ptr<state::AppState> held = state::AppState::of(app);
  platform::input::DesktopShortcutHandlers handlers;
  // The desktop reports the shortcut, whatever trigger it chose, as the bound
  // key going down and up.
  handlers.changed = [app, held](bool pressed) { handle_token(app, *held, held->binding_token(), pressed); };
  handlers.lost = [app, held] { handle_token(app, *held, held->binding_token(), false); };
  // What the desktop bound becomes the binding's label, now and for the
  // page's later get_ptt_binding.
  handlers.bound = [app, held](const std::string& trigger) {
    std::string token = held->binding_token();
    if (!key_code_of(token) || trigger.empty()) return;
    held->set_desktop_trigger(token, trigger);
    main_window::eval(app, snippets::bound(token, trigger));
  };
  handlers.note = [](const std::string& message) { say(message); };
  handlers.failed = [](const std::string& message) {
    say(message + "; keys only reach push-to-talk while one of this program's windows has focus");
  };
  state.on_binding_set = follow_binding;
  platform::input::start_desktop_shortcut(std::move(handlers));
  follow_binding(ptt_core::Binding::parse_or_default(state.binding_token()));
}

}  // namespace ptt
