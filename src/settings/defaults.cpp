/*
 * Supplies the built-in settings and turns the stored binding text into a Binding, parsed anew on
 * each call rather than cached.
 */
#include <nuvra/build_config.hpp>

#include "settings/settings.hpp"

namespace settings {

std::string default_base_url() { return nuvra::build::kDefaultBaseUrl; }

std::string default_binding() { return ptt_core::Binding::default_binding().text(); }

Settings Settings::defaults() { return Settings{default_base_url(), default_binding()}; }

ptt_core::Binding Settings::binding() const { return ptt_core::Binding::parse_or_default(ptt_binding); }

}  // namespace settings
