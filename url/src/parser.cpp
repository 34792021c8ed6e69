/*
 * Parsing is a state machine over decoded code points: parse() cleans the text, then loops with a
 * signed index, handing the current code point to the active state. A state either consumes it or
 * steps the index back so that the next state sees it again. Scheme, credentials, host and port
 * collect in one shared buffer, which has to be empty when a state hands over to one that fills
 * it. Path segments collect, already percent-encoded, in a second buffer. A failure returns at
 * once with a ParseError; success ends by rebuilding the serialized form from the components.
 */
#include "parser.hpp"

#include <cstddef>
#include <string>

#include "host_parser.hpp"
#include "percent_encoding.hpp"
#include "utf8.hpp"

namespace url {
namespace {

using detail::EncodeSet;

// Lies outside the Unicode range, so it fails every comparison with a real character and each
// state can treat the end of input as one more code point.
constexpr char32_t kEof = 0xFFFFFFFF;

enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
char32_t ascii_lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 0x20 : c; }

// "C:" and "C|" both pass by default; with normalized_only just "C:" does. Segments already stored
// in a path are tested the strict way, because kPath has rewritten the bar by then.
bool is_windows_drive_letter(std::u32string_view s, bool normalized_only = false) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || (!normalized_only && s[1] == '|'));
}
bool is_windows_drive_letter(std::string_view s, bool normalized_only = false) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || (!normalized_only && s[1] == '|'));
}

// The letter must be a whole segment: "C:" and "C|/x" match, "C:x" does not.
bool starts_with_windows_drive_letter(std::u32string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char32_t third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(static_cast<unsigned char>(a[i])) != ascii_lower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

// Escaped dots count as dots, so "%2E." climbs a level just like "..". This works on the encoded
// path buffer because the path set leaves '%' as it is.
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
         equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

// Narrows each code point to one byte, so callers must pass ASCII only, as the scheme and
// drive-letter buffers are.
std::string to_ascii(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) out.push_back(static_cast<char>(c));
  return out;
}

ParseError error(const std::string& why) { return ParseError{"invalid URL: " + why}; }

// Input as the parser sees it: C0 controls and spaces trimmed from both
// ends, tabs and newlines removed everywhere.
std::u32string preprocess(std::string_view text) {
  std::u32string decoded = detail::decode_utf8(text);
  std::size_t begin = 0;
  std::size_t end = decoded.size();
  while (begin < end && decoded[begin] <= 0x20) ++begin;
  while (end > begin && decoded[end - 1] <= 0x20) --end;
  std::u32string input;
  input.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const char32_t c = decoded[i];
    if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);
  }
  return input;
}

}  // namespace

bool Parser::is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// `base` may be null. kScheme, kNoScheme and the file states test it before use; kRelative and
// kRelativeSlash do not, and rely on being reached only when a base exists.
std::expected<Url, ParseError> Parser::parse(std::string_view text, const Url* base) {
  const std::u32string input = preprocess(text);
  // Signed, because the index is compared with it and can drop to -1 when a state steps back from
  // the first code point.
  const auto size = static_cast<std::ptrdiff_t>(input.size());

  Url url;
  State state = State::kSchemeStart;
  std::u32string buffer;
  std::string path_buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  std::ptrdiff_t pointer = 0;

  const auto code_point_at = [&](std::ptrdiff_t i) -> char32_t {
    return i >= 0 && i < size ? input[static_cast<std::size_t>(i)] : kEof;
  };
  // The code points after the current one.
  const auto remaining_starts_with = [&](char32_t c) { return code_point_at(pointer + 1) == c; };
  // At the end of input the index equals the size, which substr accepts, giving an empty view.
  const auto rest_from_pointer = [&] {
    return std::u32string_view(input).substr(static_cast<std::size_t>(pointer < 0 ? 0 : pointer));
  };
  const auto special = [&] { return is_special_scheme(url.scheme_); };
  const auto shorten_path = [&] {
    if (url.scheme_ == "file" && url.path_.size() == 1 &&
        is_windows_drive_letter(url.path_[0], /*normalized_only=*/true)) {
      return;
    }
    if (!url.path_.empty()) url.path_.pop_back();
  };
  const auto copy_authority_from_base = [&] {
    url.username_ = base->username_;
    url.password_ = base->password_;
    url.host_ = base->host_;
    url.port_ = base->port_;
  };

  // The loop makes a pass with kEof as well, so that a state can flush what it has collected.
  // `break` inside the switch leaves only the switch.
  while (true) {
    const char32_t c = code_point_at(pointer);
    switch (state) {
      case State::kSchemeStart:
        if (is_ascii_alpha(c)) {
          buffer.push_back(ascii_lower(c));
          state = State::kScheme;
        } else {
          state = State::kNoScheme;
          // Cancels the increment at the bottom of the loop, so the next state reads this same
          // code point. The other decrements in this switch serve the same purpose.
          --pointer;
        }
        break;

      case State::kScheme:
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer.push_back(ascii_lower(c));
        } else if (c == ':') {
          url.scheme_ = to_ascii(buffer);
          buffer.clear();
          // "file" is also a special scheme, so it has to be tested before the special() branches.
          if (url.scheme_ == "file") {
            state = State::kFile;
          } else if (special() && base != nullptr && base->scheme_ == url.scheme_) {
            state = State::kSpecialRelativeOrAuthority;
          } else if (special()) {
            state = State::kSpecialAuthoritySlashes;
          } else if (remaining_starts_with('/')) {
            state = State::kPathOrAuthority;
            ++pointer;
          } else {
            // Having a value here, even an empty one, is what marks the path as opaque;
            // kOpaquePath dereferences it.
            url.opaque_path_ = std::string();
            state = State::kOpaquePath;
          }
        } else {
          buffer.clear();
          state = State::kNoScheme;
          // No scheme after all: the loop's increment turns -1 into 0, so "foo/bar" is read again
          // from its first code point.
          pointer = -1;
        }
        break;

      case State::kNoScheme:
        // A base with an opaque path has no segments to resolve against, so nothing but a fragment
        // may be applied to it.
        if (base == nullptr || (base->opaque_path_ && c != '#')) {
          return std::unexpected(error(base == nullptr ? "relative URL without a base"
                                                       : "relative URL with a base that has an opaque path"));
        }
        if (base->opaque_path_ && c == '#') {
          url.scheme_ = base->scheme_;
          url.opaque_path_ = base->opaque_path_;
          url.query_ = base->query_;
          url.fragment_ = std::string();
          state = State::kFragment;
        } else if (base->scheme_ != "file") {
          state = State::kRelative;
          --pointer;
        } else {
          state = State::kFile;
          --pointer;
        }
        break;

      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts_with('/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++pointer;
        } else {
          state = State::kRelative;
          --pointer;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
        } else {
          state = State::kPath;
          --pointer;
        }
        break;

      case State::kRelative:
        // Must be set before the next line, where special() reads url.scheme_ to decide whether a
        // backslash counts as a slash.
        url.scheme_ = base->scheme_;
        if (c == '/' || (special() && c == '\\')) {
          state = State::kRelativeSlash;
        } else {
          copy_authority_from_base();
          url.path_ = base->path_;
          url.query_ = base->query_;
          if (c == '?') {
            url.query_ = std::string();
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment_ = std::string();
            state = State::kFragment;
          } else if (c != kEof) {
            url.query_.reset();
            shorten_path();
            state = State::kPath;
            --pointer;
          }
        }
        break;

      case State::kRelativeSlash:
        if (special() && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
        } else {
          // A single leading slash keeps the base's host, port and credentials but none of its
          // path.
          copy_authority_from_base();
          state = State::kPath;
          --pointer;
        }
        break;

      case State::kSpecialAuthoritySlashes:
        state = State::kSpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with('/')) {
          ++pointer;
        } else {
          --pointer;
        }
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --pointer;
        }
        break;

      case State::kAuthority:
        if (c == '@') {
          // An earlier '@' turned out to belong to the credentials, so it is put back in escaped
          // form: "a@b@h" yields username "a%40b" and host "h". The userinfo set does not escape
          // '%', so "%40" survives.
          if (at_sign_seen) buffer.insert(0, U"%40");
          at_sign_seen = true;
          for (char32_t code_point : buffer) {
            // Only the first colon separates name from password; later ones are escaped, so
            // "u:p:q@h" gives password "p%3Aq".
            if (code_point == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            detail::append_percent_encoded(password_token_seen ? url.password_ : url.username_,
                                           code_point, EncodeSet::kUserinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (at_sign_seen && buffer.empty()) {
            return std::unexpected(error("credentials without a host"));
          }
          pointer -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          buffer.push_back(c);
        }
        break;

      case State::kHost:
        // Colons inside brackets belong to an IPv6 address, so in "[::1]:80" only the last one
        // starts the port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return std::unexpected(error("missing host"));
          auto host = detail::parse_host(buffer, !special());
          if (!host) return std::unexpected(error("invalid host: " + host.error()));
          url.host_ = std::move(*host);
          buffer.clear();
          state = State::kPort;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          --pointer;
          if (special() && buffer.empty()) return std::unexpected(error("missing host"));
          auto host = detail::parse_host(buffer, !special());
          if (!host) return std::unexpected(error("invalid host: " + host.error()));
          url.host_ = std::move(*host);
          buffer.clear();
          state = State::kPathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(c);
        }
        break;

      case State::kPort:
        if (is_ascii_digit(c)) {
          buffer.push_back(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char32_t digit : buffer) {
              port = port * 10 + (digit - '0');
              // Checking after every digit keeps the value at 655359 or less before it is refused,
              // so a long digit string cannot wrap around.
              if (port > 65535) return std::unexpected(error("invalid port: above 65535"));
            }
            if (default_port(url.scheme_) == port) {
              url.port_.reset();
            } else {
              url.port_ = static_cast<std::uint16_t>(port);
            }
            buffer.clear();
          }
          state = State::kPathStart;
          --pointer;
        } else {
          return std::unexpected(error("invalid port: not a number"));
        }
        break;

      case State::kFile:
        url.scheme_ = "file";
        url.host_ = std::string();
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else if (base != nullptr && base->scheme_ == "file") {
          url.host_ = base->host_;
          url.path_ = base->path_;
          url.query_ = base->query_;
          if (c == '?') {
            url.query_ = std::string();
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment_ = std::string();
            state = State::kFragment;
          } else if (c != kEof) {
            url.query_.reset();
            if (!starts_with_windows_drive_letter(rest_from_pointer())) {
              shorten_path();
            } else {
              url.path_.clear();
            }
            state = State::kPath;
            --pointer;
          }
        } else {
          state = State::kPath;
          --pointer;
        }
        break;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
        } else {
          if (base != nullptr && base->scheme_ == "file") {
            url.host_ = base->host_;
            if (!starts_with_windows_drive_letter(rest_from_pointer()) && !base->path_.empty() &&
                is_windows_drive_letter(base->path_[0], /*normalized_only=*/true)) {
              url.path_.push_back(base->path_[0]);
            }
          }
          state = State::kPath;
          --pointer;
        }
        break;

      case State::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer;
          if (is_windows_drive_letter(buffer)) {
            // "file://C:/" names a drive, not a host; the letter starts the path.
            path_buffer = to_ascii(buffer);
            buffer.clear();
            state = State::kPath;
          } else if (buffer.empty()) {
            url.host_ = std::string();
            state = State::kPathStart;
          } else {
            auto host = detail::parse_host(buffer, !special());
            if (!host) return std::unexpected(error("invalid host: " + host.error()));
            if (*host == "localhost") host->clear();
            url.host_ = std::move(*host);
            buffer.clear();
            state = State::kPathStart;
          }
        } else {
          buffer.push_back(c);
        }
        break;

      case State::kPathStart:
        if (special()) {
          state = State::kPath;
          if (c != '/' && c != '\\') --pointer;
        } else if (c == '?') {
          url.query_ = std::string();
          state = State::kQuery;
        } else if (c == '#') {
          url.fragment_ = std::string();
          state = State::kFragment;
        } else if (c != kEof) {
          state = State::kPath;
          if (c != '/') --pointer;
        }
        break;

      case State::kPath: {
        const bool slash = c == '/' || (special() && c == '\\');
        if (c == kEof || slash || c == '?' || c == '#') {
          if (is_double_dot_segment(path_buffer)) {
            shorten_path();
            // A trailing ".." or "." leaves a directory, so an empty last segment supplies the
            // closing slash: "/a/b/.." becomes "/a/". If a slash follows, the next segment does
            // that instead.
            if (!slash) url.path_.emplace_back();
          } else if (is_single_dot_segment(path_buffer) && !slash) {
            url.path_.emplace_back();
          } else if (!is_single_dot_segment(path_buffer)) {
            // Only the first segment can be a drive, so "C|" is rewritten as "C:" there and stays
            // unchanged further down the path.
            if (url.scheme_ == "file" && url.path_.empty() && is_windows_drive_letter(path_buffer)) {
              path_buffer[1] = ':';
            }
            url.path_.push_back(path_buffer);
          }
          path_buffer.clear();
          if (c == '?') {
            url.query_ = std::string();
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment_ = std::string();
            state = State::kFragment;
          }
        } else {
          detail::append_percent_encoded(path_buffer, c, EncodeSet::kPath);
        }
        break;
      }

      case State::kOpaquePath:
        if (c == '?') {
          url.query_ = std::string();
          state = State::kQuery;
        } else if (c == '#') {
          url.fragment_ = std::string();
          state = State::kFragment;
        } else if (c != kEof) {
          // No dot segments or slashes are interpreted here; only control characters and non-ASCII
          // are escaped.
          detail::append_percent_encoded(*url.opaque_path_, c, EncodeSet::kC0Control);
        }
        break;

      case State::kQuery:
        if (c == '#') {
          url.fragment_ = std::string();
          state = State::kFragment;
        } else if (c != kEof) {
          // query_ can be dereferenced because each move into this state first assigns an empty
          // string. Special schemes also escape the apostrophe.
          detail::append_percent_encoded(*url.query_, c,
                                         special() ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
        }
        break;

      case State::kFragment:
        // A further '#' is ordinary text here, so "#b#c" has the fragment "b#c".
        if (c != kEof) detail::append_percent_encoded(*url.fragment_, c, EncodeSet::kFragment);
        break;
    }
    // Tested after the switch, so a state that stepped back at the end gives its successor a turn
    // with kEof.
    if (pointer >= size) break;
    ++pointer;
  }
  url.reserialize();
  return url;
}

}  // namespace url
