#pragma once
// URL parsing and serializing after the WHATWG URL Standard, and the
// application/x-www-form-urlencoded format.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace url {

struct ParseError {
  std::string message;  // e.g. "invalid URL: invalid port: above 65535"
};

class Url {
 public:
  // Parses `input` against `base` (absolute URL) when given.
  static std::expected<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);
  static std::expected<Url, ParseError> parse(std::string_view input, std::string_view base);

  // Serialization (the href).
  const std::string& href() const { return href_; }

  std::string scheme() const;      // "https"
  std::string protocol() const;    // "https:"
  std::string username() const;
  std::string password() const;
  bool has_credentials() const;
  // Serialized host (domains in lower-case ASCII, "[...]" for IPv6); absent
  // for a null host, "" for an empty one (as in "file:///").
  std::optional<std::string> host() const;
  std::string host_text() const;   // the API's "host": hostname[:port]
  std::string hostname() const;
  std::optional<std::uint16_t> port() const;  // absent when default or none
  std::optional<std::uint16_t> port_or_default() const;
  // Percent-encoded path serialization ("/a/b", or the opaque path).
  std::string pathname() const;
  bool has_opaque_path() const;
  // The path's segments in percent-encoded form; empty for an opaque path
  // (check has_opaque_path).
  const std::vector<std::string>& path_segments() const { return path_; }
  std::optional<std::string> query() const;     // without "?"; absent when null
  std::optional<std::string> fragment() const;  // without "#"; absent when null
  std::string search() const;  // "?q" or ""
  std::string hash() const;    // "#f" or ""
  // Serialization of the origin; "null" for an opaque origin.
  std::string origin() const;
  bool is_special() const;

  // Replaces the query (percent-encoding it as the query state does; tabs and
  // newlines are dropped, a leading "?" is kept as text). nullopt removes it.
  void set_query(std::optional<std::string_view> query);
  // Appends name=value pairs to the query with the form serializer, after an
  // "&" when the query already has text; an absent query becomes the pairs.
  // The existing query text is kept as it is.
  void append_query_pairs(const std::vector<std::pair<std::string, std::string>>& pairs);

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend class Parser;
  void reserialize();

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  std::optional<std::uint16_t> port_;
  std::vector<std::string> path_;
  std::optional<std::string> opaque_path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  std::string href_;
};

// Default port of a special scheme ("http" 80, "https" 443, "ws" 80, "wss" 443, "ftp" 21).
std::optional<std::uint16_t> default_port(std::string_view scheme);

namespace form {
using Pairs = std::vector<std::pair<std::string, std::string>>;
// application/x-www-form-urlencoded parsing: "+" as space, percent-decoding,
// invalid UTF-8 replaced by U+FFFD.
Pairs parse(std::string_view input);
std::string serialize(const Pairs& pairs);
// The byte serializer: space as "+", everything outside A-Z a-z 0-9 * - . _ escaped.
std::string encode(std::string_view text);
}  // namespace form

}  // namespace url
