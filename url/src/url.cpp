/*
 * Url keeps the parsed components and a serialized copy of them in href_. Parsing is delegated to
 * Parser, the getters read components or assemble text from them, and the two mutators edit query_
 * and then call reserialize(), without which href_ would go stale. A path is held either as one
 * opaque string or as a list of segments, and the opaque one takes precedence when it has a value.
 */
#include "url/url.hpp"

#include "parser.hpp"
#include "percent_encoding.hpp"
#include "utf8.hpp"

namespace url {

std::expected<Url, ParseError> Url::parse(std::string_view input, const Url* base) {
  return Parser::parse(input, base);
}

std::expected<Url, ParseError> Url::parse(std::string_view input, std::string_view base) {
  auto base_url = Parser::parse(base, nullptr);
  // The parser's own reason is replaced, so that the caller can tell a bad base from a bad input.
  if (!base_url) return std::unexpected(ParseError{"invalid URL: the base URL is invalid"});
  return Parser::parse(input, &*base_url);
}

std::string Url::scheme() const { return scheme_; }
std::string Url::protocol() const { return scheme_ + ":"; }
std::string Url::username() const { return username_; }
std::string Url::password() const { return password_; }
bool Url::has_credentials() const { return !username_.empty() || !password_.empty(); }
std::optional<std::string> Url::host() const { return host_; }

std::string Url::host_text() const {
  if (!host_) return {};
  if (!port_) return *host_;
  return *host_ + ":" + std::to_string(*port_);
}

// Merges an absent host with an empty one; host() keeps them apart.
std::string Url::hostname() const { return host_.value_or(std::string()); }
std::optional<std::uint16_t> Url::port() const { return port_; }

std::optional<std::uint16_t> Url::port_or_default() const {
  return port_ ? port_ : default_port(scheme_);
}

// A slash goes before each segment, so {"a", ""} reads "/a/" and an empty list gives an empty
// string.
std::string Url::pathname() const {
  if (opaque_path_) return *opaque_path_;
  std::string out;
  for (const std::string& segment : path_) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

bool Url::has_opaque_path() const { return opaque_path_.has_value(); }
std::optional<std::string> Url::query() const { return query_; }
std::optional<std::string> Url::fragment() const { return fragment_; }
// A query that is present but empty yields nothing here, although href_ still shows its '?'.
// hash() treats the fragment the same way.
std::string Url::search() const { return query_ && !query_->empty() ? "?" + *query_ : std::string(); }
std::string Url::hash() const {
  return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string();
}
bool Url::is_special() const { return Parser::is_special_scheme(scheme_); }

std::string Url::origin() const {
  if (scheme_ == "blob") {
    // A blob URL's origin is that of the URL it wraps, for http(s) only.
    auto inner = Parser::parse(pathname(), nullptr);
    // The recursion goes one level deep at most, since the inner scheme is known to be http or
    // https.
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  // "file" is special but left out here, so its origin is "null".
  if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" ||
      scheme_ == "ftp") {
    std::string out = scheme_ + "://" + host_.value_or(std::string());
    if (port_) out += ":" + std::to_string(*port_);
    return out;
  }
  return "null";
}

// No value removes the query, while an empty string leaves a bare '?'. A leading '?' in the
// argument is kept as data.
void Url::set_query(std::optional<std::string_view> query) {
  if (!query) {
    query_.reset();
    // With nothing after it, an opaque path keeps no trailing spaces.
    if (opaque_path_ && !fragment_) {
      while (!opaque_path_->empty() && opaque_path_->back() == ' ') opaque_path_->pop_back();
    }
  } else {
    // The same sets as in the parser. Both escape '#', so "a#b" becomes "a%23b" and cannot start a
    // fragment.
    const auto set = is_special() ? detail::EncodeSet::kSpecialQuery : detail::EncodeSet::kQuery;
    std::string encoded;
    for (char32_t c : detail::decode_utf8(*query)) {
      if (c == '\t' || c == '\n' || c == '\r') continue;
      detail::append_percent_encoded(encoded, c, set);
    }
    query_ = std::move(encoded);
  }
  reserialize();
}

void Url::append_query_pairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
  if (pairs.empty()) return;
  std::string query = query_.value_or(std::string());
  // An absent or empty query gets no separator, so the result does not begin with '&'.
  if (!query.empty()) query.push_back('&');
  query += form::serialize(pairs);
  query_ = std::move(query);
  reserialize();
}

void Url::reserialize() {
  std::string out = scheme_ + ":";
  if (host_) {
    out += "//";
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) out += ":" + password_;
      out.push_back('@');
    }
    out += *host_;
    if (port_) out += ":" + std::to_string(*port_);
  } else if (!opaque_path_ && path_.size() > 1 && path_[0].empty()) {
    // Keeps "//" at the start of the path from reading back as a host.
    out += "/.";
  }
  out += pathname();
  if (query_) out += "?" + *query_;
  if (fragment_) out += "#" + *fragment_;
  href_ = std::move(out);
}

// The parser uses this to drop redundant ports; a scheme not listed, "file" included, has no
// default.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

}  // namespace url
