#include <cstddef>
#include <string_view>

#include "settings/settings.hpp"
#include "text/trim.hpp"
#include "url/url.hpp"

namespace settings {
namespace {

// An absolute http(s) URL with a host and nothing that would not survive
// appending a path: no credentials, no query, no fragment (not even an empty
// "?" or "#").
bool is_usable_base_url(std::string_view text) {
  auto parsed = url::Url::parse(text);
  if (!parsed) return false;
  std::string scheme = parsed->scheme();
  if (scheme != "https" && scheme != "http") return false;
  auto host = parsed->host();
  if (!host || host->empty()) return false;
  if (parsed->has_credentials()) return false;
  return !parsed->query().has_value() && !parsed->fragment().has_value();
}

}  // namespace

Settings::Replaced Settings::normalize() {
  Replaced replaced;
  // Trimming can expose a trailing "/" and removing one can expose white
  // space ("https://h/ /"), so both repeat until neither changes anything;
  // otherwise a second normalization would change the result again.
  std::string_view trimmed = base_url;
  std::size_t before = 0;
  do {
    before = trimmed.size();
    trimmed = text::trim(trimmed);
    while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  } while (trimmed.size() != before);
  replaced.base_url = !is_usable_base_url(trimmed);
  // Kept as written (letter case included), not in the parser's form.
  base_url = replaced.base_url ? default_base_url() : std::string(trimmed);
  replaced.ptt_binding = !ptt_core::Binding::parse(ptt_binding).has_value();
  ptt_binding = binding().text();
  return replaced;
}

}  // namespace settings
