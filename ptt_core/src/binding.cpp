#include "ptt_core/binding.hpp"

#include <charconv>
#include <cstdint>

namespace ptt_core {
namespace {

// White space is the Unicode White_Space property; this library stays free of
// dependencies, so it carries its own small UTF-8 reader.
#include "whitespace.inc"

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

constexpr std::string_view kMousePrefix = "mouse:";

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
  if (name.size() > kMaxBindingNameLen) return std::unexpected(BindingError::NameTooLong);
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

bool Binding::is_mouse() const { return text_.starts_with(kMousePrefix); }

bool Binding::is_extra_mouse_button() const {
  if (!is_mouse()) return false;
  std::string_view rest = std::string_view(text_).substr(kMousePrefix.size());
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
