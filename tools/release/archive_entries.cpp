/*
 * Computes the size and SHA-256 of named files inside a release archive by decompressing them in
 * place. The exported function opens the archive read-only, indexes its entries by enclosed file
 * name, then passes the one matching entry for each requested name to the digest helper. The first
 * failure ends the run, so a caller gets either a full list or an error.
 */
#include "archive_entries.hpp"

#include <map>

#include "update/enclosed_name.hpp"
#include "update/sha256.hpp"
#include "update/zip_handles.hpp"

namespace release {
namespace {

platform::Result<update::ManifestFile> digest_entry(zip_t* zip, zip_uint64_t index, const std::string& name) {
  update::OwnedZipEntry entry(zip_fopen_index(zip, index, 0));
  if (!entry) return platform::failure("cannot read archive entry for '" + name + "': " + zip_strerror(zip));
  auto hasher = update::Sha256::start();
  if (!hasher) return std::unexpected(hasher.error());
  std::vector<char> block(64 * 1024);
  std::uint64_t size = 0;
  // Hashes block by block, so memory use stays at 64 KiB however large the entry is; a read of 0
  // bytes marks its end.
  for (;;) {
    zip_int64_t n = zip_fread(entry.get(), block.data(), block.size());
    if (n < 0) return platform::failure("cannot read archive entry for '" + name + "': " + zip_file_strerror(entry.get()));
    if (n == 0) break;
    hasher->update(block.data(), static_cast<std::size_t>(n));
    size += static_cast<std::uint64_t>(n);
  }
  // An entry with no content counts as an error, so a returned size is at least 1.
  if (size == 0) return platform::failure("archive entry for '" + name + "' is empty");
  return update::ManifestFile{name, hasher->finish_hex(), size};
}

}  // namespace

platform::Result<std::vector<update::ManifestFile>> describe_files(const std::filesystem::path& archive,
                                                                  const std::vector<std::string>& names) {
  int open_error = 0;
  update::OwnedZipArchive zip(zip_open(archive.c_str(), ZIP_RDONLY, &open_error));
  if (!zip) {
    return platform::failure("cannot open archive '" + archive.string() +
                             "': " + update::zip_open_error_text(open_error));
  }

  // Keeps every index per name rather than the last one, so that a duplicate can be told from a
  // single match below.
  std::map<std::string, std::vector<zip_uint64_t>> by_name;
  zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* stored = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (!stored) continue;
    if (auto name = update::enclosed_file_name(stored); name && !name->empty()) {
      by_name[*name].push_back(static_cast<zip_uint64_t>(i));
    }
  }

  // Results follow the order of the requested names, not the archive's order.
  std::vector<update::ManifestFile> files;
  for (const std::string& name : names) {
    auto found = by_name.find(name);
    if (found == by_name.end()) return platform::failure("archive has no entry named '" + name + "'");
    if (found->second.size() > 1) return platform::failure("archive has more than one entry named '" + name + "'");
    auto file = digest_entry(zip.get(), found->second.front(), name);
    if (!file) return std::unexpected(file.error());
    files.push_back(std::move(*file));
  }
  return files;
}

}  // namespace release
