#include "update/zip_extract.hpp"

#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/file.hpp"
#include "platform/path_text.hpp"
#include "update/enclosed_name.hpp"
#include "update/zip_handles.hpp"

namespace update {
namespace {

constexpr std::size_t kBlock = 64 * 1024;

// Says which folder ran out of space, or what else refused the bytes.
std::unexpected<platform::Error> write_failure(const std::filesystem::path& target, const platform::Error& error) {
  return platform::failure("cannot write '" + platform::path_text(target.filename()) + "' in '" +
                           platform::path_text(target.parent_path()) + "': " + error.message);
}

platform::Result<> copy_entry(zip_file_t* entry, const std::filesystem::path& target, const std::string& name,
                              std::uint64_t expected_size) {
  // A later entry of the same name replaces the earlier one: the name goes
  // first, and the new file is created afresh, never written through a link.
  std::error_code ec;
  std::filesystem::remove(target, ec);
  if (ec) return platform::failure(ec.message());
  auto out = platform::create_new_file(target);
  if (!out) return std::unexpected(out.error());

  std::vector<char> block(kBlock);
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
    if (auto w = out->write(std::string_view(block.data(), static_cast<std::size_t>(n))); !w) {
      return write_failure(target, w.error());
    }
  }
  if (auto closed = out->close(); !closed) return write_failure(target, closed.error());
  return {};
}

}  // namespace

platform::Result<> extract_zip(const std::filesystem::path& archive, const std::filesystem::path& staging,
                               const std::vector<ManifestFile>& files) {
  std::unordered_map<std::string, std::uint64_t> expected_size;
  for (const ManifestFile& f : files) expected_size.emplace(f.name, f.size);

  int open_error = 0;
  OwnedZipArchive zip(zip_open(zip_path_text(archive).c_str(), ZIP_RDONLY, &open_error));
  if (!zip) return platform::failure(zip_open_error_text(open_error));

  zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    OwnedZipEntry entry(zip_fopen_index(zip.get(), index, 0));
    if (!entry) return platform::failure(zip_strerror(zip.get()));

    const char* stored = zip_get_name(zip.get(), index, ZIP_FL_ENC_GUESS);
    if (!stored) return platform::failure(zip_strerror(zip.get()));
    auto name = enclosed_file_name(stored);
    // An entry with no last component names no file (staging / "" is the
    // staging folder itself).
    if (!name || name->empty()) continue;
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
