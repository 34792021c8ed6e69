#include "ptt/ptt.hpp"

namespace ptt {

std::expected<ptt_core::Binding, std::string> parse_bindable(std::string_view token) {
  auto parsed = ptt_core::Binding::parse(token);
  if (!parsed) return std::unexpected(std::string("That key/button could not be captured. Try another."));
  // Only numbered buttons: the main buttons are needed for everything else.
  if (parsed->is_mouse() && !parsed->is_extra_mouse_button()) {
    return std::unexpected(std::string("Mouse left/right/middle cannot be used as push-to-talk."));
  }
  return std::move(*parsed);
}

}  // namespace ptt
