/*
 * Compares each listed file in the staging folder with its manifest entry, cheapest test first:
 * presence, size, then digest, stopping at the first failure.
 */
#include "update/staged_files.hpp"

#include <system_error>

#include "update/digest_text.hpp"
#include "update/sha256.hpp"

namespace update {

platform::Result<> verify_staged_files(const std::filesystem::path& staging, const std::vector<ManifestFile>& files) {
  for (const ManifestFile& f : files) {
    std::filesystem::path path = staging / f.name;
    std::error_code ec;
    // Does not follow a link, so a dangling one counts as present and fails at file_size instead.
    auto status = std::filesystem::symlink_status(path, ec);
    if (!std::filesystem::exists(status)) {
      // Absence may set `ec` too; it is let through to the message that names the file.
      if (ec && ec != std::errc::no_such_file_or_directory) return platform::failure(ec.message());
      return platform::failure("update missing expected file '" + f.name + "'");
    }
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return platform::failure(ec.message());
    if (size != f.size) return platform::failure("update file '" + f.name + "' has unexpected size");
    auto digest = sha256_hex(path);
    if (!digest) return std::unexpected(digest.error());
    // sha256_hex returns lower case, so the listed digest is normalized first: "AB..." matches
    // "ab...".
    if (*digest != normalized_digest(f.sha256)) {
      return platform::failure("update file '" + f.name + "' failed SHA-256 verification");
    }
  }
  return {};
}

}  // namespace update
