#include "ptt_core/binding.hpp"

#include <charconv>
#include <cstdint>

namespace ptt_core {
namespace {

// Code points with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Decodes the UTF-8 sequence at `pos`; invalid bytes decode as one
// non-space unit so that they are never trimmed.
char32_t decode_at(std::string_view s, std::size_t pos, std::size_t& length) {
  auto b = static_cast<unsigned char>(s[pos]);
  int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
  if (extra < 0 || pos + extra >= s.size()) {
    length = 1;
    return extra == 0 ? b : 0xFFFD;
  }
  char32_t c = extra == 0 ? b : b & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    auto n = static_cast<unsigned char>(s[pos + i]);
    if ((n & 0xC0) != 0x80) {
      length = 1;
      return 0xFFFD;
    }
    c = (c << 6) | (n & 0x3F);
  }
  length = 1 + extra;
  return c;
}

// The last code point ending at `end` (exclusive).
char32_t decode_before(std::string_view s, std::size_t end, std::size_t& length) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  std::size_t len = 0;
  char32_t c = decode_at(s, start, len);
  if (start + len != end) {
    length = 1;
    return 0xFFFD;
  }
  length = len;
  return c;
}

std::string_view trim(std::string_view s) {
  std::size_t begin = 0, len = 0;
  while (begin < s.size() && is_white_space(decode_at(s, begin, len))) begin += len;
  std::size_t end = s.size();
  while (end > begin && is_white_space(decode_before(s, end, len))) end -= len;
  return s.substr(begin, end - begin);
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowercase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '_';
}

constexpr std::string_view MOUSE_PREFIX = "mouse:";

}  // namespace

std::string_view message(BindingError error) {
  switch (error) {
    case BindingError::Empty: return "binding is empty";
    case BindingError::MissingSeparator: return "binding must look like mouse:1 or key:F8";
    case BindingError::InvalidKind: return "binding kind must be mouse or key";
    case BindingError::EmptyName: return "binding name is empty";
    case BindingError::NameTooLong: return "binding name is too long";
    case BindingError::InvalidCharacters: return "binding name contains invalid characters";
  }
  return "binding is invalid";
}

std::ostream& operator<<(std::ostream& out, BindingError error) { return out << message(error); }

std::ostream& operator<<(std::ostream& out, const Binding& binding) { return out << binding.text(); }

std::expected<Binding, BindingError> Binding::parse(std::string_view text) {
  std::string_view whole = trim(text);
  if (whole.empty()) return std::unexpected(BindingError::Empty);
  std::size_t colon = whole.find(':');
  if (colon == std::string_view::npos) return std::unexpected(BindingError::MissingSeparator);
  std::string kind = ascii_lowercase(trim(whole.substr(0, colon)));
  std::string_view name = trim(whole.substr(colon + 1));
  if (kind != "mouse" && kind != "key") return std::unexpected(BindingError::InvalidKind);
  if (name.empty()) return std::unexpected(BindingError::EmptyName);
  if (name.size() > MAX_BINDING_NAME_LEN) return std::unexpected(BindingError::NameTooLong);
  for (char c : name)
    if (!is_name_char(c)) return std::unexpected(BindingError::InvalidCharacters);
  std::string canonical = kind == "mouse" ? ascii_lowercase(name) : canonical_key_name(name);
  return Binding(kind + ":" + canonical);
}

Binding Binding::parse_or_default(std::string_view text) {
  auto parsed = parse(text);
  return parsed ? std::move(*parsed) : default_binding();
}

Binding Binding::default_binding() { return Binding("mouse:1"); }

std::string Binding::label() const { return label_of(text_); }

bool Binding::is_mouse() const { return text_.starts_with(MOUSE_PREFIX); }

bool Binding::is_extra_mouse_button() const {
  if (!is_mouse()) return false;
  std::string_view rest = std::string_view(text_).substr(MOUSE_PREFIX.size());
  if (rest.starts_with('+')) rest.remove_prefix(1);
  if (rest.empty()) return false;
  for (char c : rest)
    if (c < '0' || c > '9') return false;
  // Leading zeros are allowed; only the value is bounded.
  std::size_t first = rest.find_first_not_of('0');
  if (first == std::string_view::npos) return true;
  rest.remove_prefix(first);
  if (rest.size() > 5) return false;
  std::uint32_t value = 0;
  std::from_chars(rest.data(), rest.data() + rest.size(), value);
  return value <= 65535;
}

std::string canonical_key_name(std::string_view name) {
  for (std::string_view alias : {"ctrl", "control", "controlleft", "controlright"})
    if (equals_ignoring_ascii_case(name, alias)) return "Ctrl";
  return std::string(name);
}

std::string label_of(std::string_view text) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return "Mouse side button 1";
  std::string_view kind = text.substr(0, colon);
  std::string_view name = text.substr(colon + 1);
  if (kind == "mouse") {
    if (name == "1") return "Mouse side button 1";
    if (name == "2") return "Mouse side button 2";
    if (name == "left") return "Left mouse button";
    if (name == "right") return "Right mouse button";
    if (name == "middle") return "Middle mouse button";
    return "Mouse button " + std::string(name);
  }
  if (name == "Ctrl") return "Ctrl";
  return "Key " + std::string(name);
}

}  // namespace ptt_core
