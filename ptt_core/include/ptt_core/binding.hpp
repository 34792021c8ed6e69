#pragma once
#include <cstddef>
#include <expected>
#include <ostream>
#include <string>
#include <string_view>

namespace ptt_core {

inline constexpr std::size_t kMaxBindingNameLen = 48;

enum class BindingError {
  Empty,
  MissingSeparator,
  InvalidKind,
  EmptyName,
  NameTooLong,
  InvalidCharacters,
};

// The display text of an error.
std::string_view message(BindingError error);
std::ostream& operator<<(std::ostream& out, BindingError error);

// One key or mouse button as its canonical binding text ("key:F8", "mouse:1").
class Binding {
 public:
  static std::expected<Binding, BindingError> parse(std::string_view text);
  static Binding parse_or_default(std::string_view text);
  // "mouse:1", the first side button.
  static Binding default_binding();

  const std::string& text() const { return text_; }
  std::string label() const;
  bool is_mouse() const;
  bool is_extra_mouse_button() const;

  friend bool operator==(const Binding&, const Binding&) = default;
  bool operator==(std::string_view token) const { return text_ == token; }

 private:
  explicit Binding(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

std::ostream& operator<<(std::ostream& out, const Binding& binding);

// "Ctrl" for the Ctrl aliases (any letter case), otherwise the name unchanged.
std::string canonical_key_name(std::string_view name);

// The label of any binding text, valid or not.
std::string label_of(std::string_view text);

struct PttState {
  bool pressed = false;
};

}  // namespace ptt_core
