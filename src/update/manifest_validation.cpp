/*
 * Applies the manifest's structural rules in a fixed order and stops at the first broken one: the
 * top-level fields, then each file entry in list order, then the names a release has to contain.
 * It looks only at the strings and sizes in the manifest and touches neither disk nor network.
 */
#include "update/manifest_validation.hpp"

#include <algorithm>
#include <string>

#include "text/trim.hpp"

namespace update {

bool is_sha256_hex(std::string_view text) {
  return text.size() == 64 && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

namespace {

// A listed name is later joined to the staging folder, so a separator or ".." could lead out of
// it. The search is for the characters anywhere in the name: "a..b" is refused just like "../b".
bool is_unsafe_name(std::string_view name) {
  return name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
         name.find("..") != std::string_view::npos;
}

}  // namespace

platform::Result<> validate_manifest(const Manifest& m, std::span<const std::string_view> required) {
  using platform::failure;
  if (text::trim(m.version).empty() || text::trim(m.url).empty() || text::trim(m.sha256).empty()) {
    return failure("update manifest is missing required fields");
  }
  // Surrounding white space is trimmed before the count, so a padded digest of 64 digits passes
  // while 63 or 65 digits fail.
  if (!is_sha256_hex(text::trim(m.sha256))) return failure("update manifest has an invalid archive SHA-256");
  if (text::trim(m.signature).empty()) return failure("update manifest is missing signature");
  if (m.files.empty()) return failure("update manifest is missing file hashes");

  for (std::size_t i = 0; i < m.files.size(); ++i) {
    const ManifestFile& f = m.files[i];
    if (text::trim(f.name).empty() || text::trim(f.sha256).empty()) {
      return failure("update manifest contains invalid file entry");
    }
    if (is_unsafe_name(f.name)) return failure("update manifest contains unsafe file name");
    if (!is_sha256_hex(text::trim(f.sha256))) return failure("update file '" + f.name + "' has an invalid SHA-256");
    if (f.size == 0) return failure("update file '" + f.name + "' has an invalid size");
    // Looks back at earlier entries only, so of two equal names the second is the one that fails.
    for (std::size_t j = 0; j < i; ++j) {
      if (m.files[j].name == f.name) return failure("update manifest contains duplicate file '" + f.name + "'");
    }
  }

  for (std::string_view name : required) {
    // Extra files are allowed, and an empty `required` list asks for nothing.
    bool present = std::ranges::any_of(m.files, [&](const ManifestFile& f) { return f.name == name; });
    if (!present) return failure("update manifest is missing required file '" + std::string(name) + "'");
  }
  return {};
}

}  // namespace update
