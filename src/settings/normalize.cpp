#include <cctype>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.hpp"
#include "text/trim.hpp"
#include "url/url.hpp"

namespace settings {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// "http://", "https:///path": the parser refuses them as a whole, but what
// the user left out is the host.
bool is_http_without_host(std::string_view text) {
  std::string_view rest;
  if (starts_with_ignoring_case(text, "https:")) {
    rest = text.substr(6);
  } else if (starts_with_ignoring_case(text, "http:")) {
    rest = text.substr(5);
  } else {
    return false;
  }
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  return rest.empty() || rest.front() == '?' || rest.front() == '#';
}

// Why the text cannot be the base URL: an absolute http(s) URL with a host
// and nothing that would not survive appending a path: no credentials, no
// query, no fragment (not even an empty "?" or "#"). Nothing when it can.
std::optional<std::string> base_url_problem(std::string_view text) {
  if (text.empty()) return "it is empty";
  auto parsed = url::Url::parse(text);
  if (!parsed) {
    if (is_http_without_host(text)) return "it has no host";
    return "it is not an address";
  }
  std::string scheme = parsed->scheme();
  if (scheme != "https" && scheme != "http") return "it is not an http or https address";
  auto host = parsed->host();
  if (!host || host->empty()) return "it has no host";
  if (parsed->has_credentials()) return "it holds a user name or password";
  if (parsed->query().has_value()) return "it has a query (\"?\")";
  if (parsed->fragment().has_value()) return "it has a fragment (\"#\")";
  return std::nullopt;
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
  if (auto problem = base_url_problem(trimmed)) {
    replaced.base_url = true;
    replaced.base_url_problem = std::move(*problem);
  }
  // Kept as written (letter case included), not in the parser's form.
  base_url = replaced.base_url ? default_base_url() : std::string(trimmed);
  replaced.ptt_binding = !ptt_core::Binding::parse(ptt_binding).has_value();
  ptt_binding = binding().text();
  return replaced;
}

}  // namespace settings
