#pragma once
#include <expected>
#include <filesystem>
#include <string>

#include "ptt_core/binding.hpp"

namespace settings {

struct IoError {
  std::string message;  // the operating system's error text
};

// The build's service origin.
std::string default_base_url();
// "mouse:1".
std::string default_binding();

struct Settings {
  std::string base_url;
  std::string ptt_binding;

  // Which values normalize found unusable and replaced by their defaults.
  struct Replaced {
    bool base_url = false;
    bool ptt_binding = false;
  };

  static Settings defaults();
  // Never fails: a missing, unreadable or damaged file gives the defaults.
  // A file that exists but cannot be used, wholly or in one value, is named
  // in one line on stderr ("settings ignored: ..."); the file is left as it is.
  static Settings load(const std::filesystem::path& path);
  // Trims and validates base_url (falling back to the default) and
  // canonicalizes ptt_binding (falling back to the default binding).
  Replaced normalize();
  // Replaces the file atomically (temporary file in the same folder, flushed,
  // renamed over it), so an interrupted save leaves the old file intact.
  // A file marked read-only is refused, as writing into it would be.
  std::expected<void, IoError> save(const std::filesystem::path& path) const;
  ptt_core::Binding binding() const;
  // The exact bytes `save` writes; fails only for text that is not UTF-8.
  std::expected<std::string, IoError> serialize() const;

  friend bool operator==(const Settings&, const Settings&) = default;
};

}  // namespace settings
