#include "update/zip_extract.hpp"

#include <cerrno>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "update/enclosed_name.hpp"
#include "update/os_error.hpp"
#include "update/owned_handles.hpp"
#include "update/zip_handles.hpp"

namespace update {
namespace {

constexpr std::size_t BLOCK = 64 * 1024;

platform::Result<> copy_entry(zip_file_t* entry, const std::filesystem::path& target, const std::string& name,
                              std::uint64_t expected_size) {
  errno = 0;
  OwnedFile out(std::fopen(target.string().c_str(), "wb"));
  if (!out) return platform::failure(os_error_text(errno));
  std::setvbuf(out.get(), nullptr, _IONBF, 0);

  std::vector<char> block(BLOCK);
  std::uint64_t written = 0;
  for (;;) {
    zip_int64_t n = zip_fread(entry, block.data(), block.size());
    if (n < 0) return platform::failure(zip_file_strerror(entry));
    if (n == 0) break;
    written += static_cast<std::uint64_t>(n);
    // The directory's size was checked; never write more than it promised.
    if (written > expected_size) {
      return platform::failure("update archive entry '" + name + "' has unexpected size");
    }
    errno = 0;
    if (std::fwrite(block.data(), 1, static_cast<std::size_t>(n), out.get()) != static_cast<std::size_t>(n)) {
      return platform::failure(os_error_text(errno ? errno : EIO));
    }
  }
  if (std::fclose(out.release()) != 0) return platform::failure(os_error_text(errno));
  return {};
}

}  // namespace

platform::Result<> extract_zip(const std::filesystem::path& archive, const std::filesystem::path& staging,
                               const std::vector<ManifestFile>& files) {
  std::unordered_map<std::string, std::uint64_t> expected_size;
  for (const ManifestFile& f : files) expected_size.emplace(f.name, f.size);

  int open_error = 0;
  OwnedZipArchive zip(zip_open(archive.string().c_str(), ZIP_RDONLY, &open_error));
  if (!zip) return platform::failure(zip_open_error_text(open_error));

  zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    OwnedZipEntry entry(zip_fopen_index(zip.get(), index, 0));
    if (!entry) return platform::failure(zip_strerror(zip.get()));

    const char* stored = zip_get_name(zip.get(), index, ZIP_FL_ENC_GUESS);
    if (!stored) return platform::failure(zip_strerror(zip.get()));
    auto name = enclosed_file_name(stored);
    if (!name) continue;
    auto wanted = expected_size.find(*name);
    if (wanted == expected_size.end()) continue;

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip.get(), index, 0, &stat) != 0) return platform::failure(zip_strerror(zip.get()));
    if (!(stat.valid & ZIP_STAT_SIZE) || stat.size != wanted->second) {
      return platform::failure("update archive entry '" + *name + "' has unexpected size");
    }
    if (auto copied = copy_entry(entry.get(), staging / *name, *name, wanted->second); !copied) return copied;
  }
  return {};
}

}  // namespace update
