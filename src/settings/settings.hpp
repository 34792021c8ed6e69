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

  static Settings defaults();
  // Never fails: a missing, unreadable or damaged file gives the defaults.
  static Settings load(const std::filesystem::path& path);
  // Trims and validates base_url (falling back to the default) and
  // canonicalizes ptt_binding.
  void normalize();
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
