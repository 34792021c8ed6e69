#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ptt_core/binding.hpp"

namespace settings {

struct IoError {
  std::string message;  // the operating system's error text
};

// The build's service origin.
std::string default_base_url();
// "mouse:1".
std::string default_binding();

// A member of the file the program does not know ("theme": "dark"): kept
// so that a save writes it back after the two known ones.
struct OtherMember {
  std::string name;
  // The value as JSON text.
  std::string value;

  friend bool operator==(const OtherMember&, const OtherMember&) = default;
};
using OtherMembers = std::vector<OtherMember>;

struct LoadedFile;

struct Settings {
  std::string base_url;
  std::string ptt_binding;

  // Which values normalize found unusable and replaced by their defaults.
  struct Replaced {
    bool base_url = false;
    bool ptt_binding = false;
    // Why base_url was refused ("it has no host"); empty when it was not.
    std::string base_url_problem;
  };

  static Settings defaults();
  // Never fails: a missing, unreadable or damaged file gives the defaults
  // (see load_file, whose settings this returns).
  static Settings load(const std::filesystem::path& path);
  // Trims and validates base_url (falling back to the default) and
  // canonicalizes ptt_binding (falling back to the default binding).
  Replaced normalize();
  // Replaces the file atomically (temporary file in the same folder, flushed,
  // renamed over it), so an interrupted save leaves the old file intact.
  // A file marked read-only is refused, as writing into it would be. The
  // other members follow the two known ones.
  std::expected<void, IoError> save(const std::filesystem::path& path, const OtherMembers& others = {}) const;
  ptt_core::Binding binding() const;
  // The exact bytes `save` writes; fails only for text that is not UTF-8.
  std::expected<std::string, IoError> serialize(const OtherMembers& others = {}) const;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// What start-up learns from the file.
struct LoadedFile {
  Settings settings;
  OtherMembers other_members;
  // The file exists and some of it could not be used (the whole file, or a
  // value replaced by its default): its bytes go aside before the first save
  // over it (keep_unusable_file).
  bool unusable = false;
  // A sentence for the user, when the file named an address that is not in
  // use: why, and which default is ("The address in the settings file is not
  // usable (it has no host); the default https://… is in use."). nullopt when
  // the file's own address is in use or the file named none.
  std::optional<std::string> address_note;
};

// Never fails. A file that exists but cannot be used is named in one line on
// stderr: "settings ignored: ..." when the file as a whole was ignored,
// "settings: ..." when one of its values was; the file is left as it is.
LoadedFile load_file(const std::filesystem::path& path);

// Where keep_unusable_file puts the file: "settings.json.unusable" beside it.
std::filesystem::path unusable_copy_path(const std::filesystem::path& path);

// Moves the file aside to unusable_copy_path, replacing an older copy. A file
// that is no longer there is no error.
std::expected<void, IoError> keep_unusable_file(const std::filesystem::path& path);

}  // namespace settings
