#include <mutex>
#include <string>
#include <utility>

#include "main_window/eval.hpp"
#include "ptt/snippets.hpp"
#include "state/app_state.hpp"

namespace state {

std::string AppState::binding_token() {
  std::lock_guard lock(binding_mutex);
  return binding.text();
}

std::string AppState::binding_label() {
  std::lock_guard lock(binding_mutex);
  if (desktop_trigger && desktop_trigger->first == binding.text()) return desktop_trigger->second;
  return ptt_core::label_of(binding.text());
}

void AppState::set_desktop_trigger(std::string token, std::string description) {
  std::lock_guard lock(binding_mutex);
  desktop_trigger.emplace(std::move(token), std::move(description));
}

void AppState::set_binding(const platform::AppHandle& app, ptt_core::Binding new_binding) {
  {
    // Ends a capture without a 'cancelled': the page hears 'bound' instead.
    std::lock_guard lock(capture_mutex);
    capture.reset();
  }
  {
    std::lock_guard lock(binding_mutex);
    binding = new_binding;
  }
  {
    // Handed to the writer under the lock, so the file ends with the change
    // made last. The disk is not waited for: this may run inside an input
    // hook, which must answer at once.
    std::lock_guard lock(settings_mutex);
    settings.ptt_binding = new_binding.text();
    settings_writer.save(settings);
  }
  main_window::eval(app, ptt::snippets::bound(new_binding.text(), new_binding.label()));
  {
    // Handed over under the lock: a press that follows cannot reach the page
    // before this release.
    std::lock_guard lock(ptt_mutex);
    if (std::exchange(ptt_state.pressed, false)) main_window::eval(app, ptt::snippets::kRelease);
  }
  if (on_binding_set) on_binding_set(new_binding);
}

}  // namespace state
