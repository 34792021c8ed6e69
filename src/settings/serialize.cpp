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

// A value spread over lines is indented under its member.
std::string indented(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    out += c;
    if (c == '\n') out += "  ";
  }
  return out;
}

}  // namespace

std::expected<std::string, IoError> Settings::serialize(const OtherMembers& others) const {
  auto url = json_string(base_url);
  if (!url) return std::unexpected(url.error());
  auto binding = json_string(ptt_binding);
  if (!binding) return std::unexpected(binding.error());
  std::string text = "{\n  \"base_url\": " + *url + ",\n  \"ptt_binding\": " + *binding;
  for (const OtherMember& member : others) {
    auto name = json_string(member.name);
    if (!name) return std::unexpected(name.error());
    text += ",\n  " + *name + ": " + indented(member.value);
  }
  return text + "\n}";
}

}  // namespace settings
