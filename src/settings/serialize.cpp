#include <nlohmann/json.hpp>

#include "settings/settings.hpp"

namespace settings {
namespace {

// Standard JSON escaping: the short escapes, other controls as lower-case
// \u00xx, non-ASCII as raw UTF-8, "/" left alone.
std::expected<std::string, IoError> json_string(const std::string& text) {
  try {
    return nlohmann::json(text).dump(-1, ' ', /*ensure_ascii=*/false);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(IoError{e.what()});
  }
}

}  // namespace

std::expected<std::string, IoError> Settings::serialize() const {
  auto url = json_string(base_url);
  if (!url) return std::unexpected(url.error());
  auto binding = json_string(ptt_binding);
  if (!binding) return std::unexpected(binding.error());
  return "{\n  \"base_url\": " + *url + ",\n  \"ptt_binding\": " + *binding + "\n}";
}

}  // namespace settings
