// ZIP extraction of an update archive into a staging folder. Every entry the
// archive holds is listed (with its stored size) so that extraction writes
// what it accepts; afterwards nothing may exist outside the staging folder
// but the archive, and every file in it must be a plain file named as the
// entry-name rule names an entry it accepts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <zip.h>

#include "fuzz_check.hpp"
#include "fuzz_temp_folder.hpp"
#include "update/enclosed_name.hpp"
#include "update/zip_extract.hpp"

namespace fs = std::filesystem;

namespace {

// The archive's entries as the manifest would list them. Names the rule
// refuses are listed by their last component, so extraction is asked for
// them too and must still not write them anywhere.
struct Entries {
  std::vector<update::ManifestFile> listed;
  std::set<std::string> accepted;  // the rule's names for the entries it accepts
};

Entries list_entries(const fs::path& archive) {
  Entries entries;
  int error = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
  if (!zip) return entries;
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) continue;
    std::string name = update::enclosed_file_name(stat.name).value_or("");
    if (!name.empty()) entries.accepted.insert(name);
    if (name.empty()) {
      name = stat.name;
      if (auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
    }
    entries.listed.push_back({name, std::string(64, '0'), (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0});
  }
  zip_close(zip);
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // <temp>/case/{update.zip,staging/}: the checks look at <temp> and <temp>/case.
  const fs::path root = fuzz::temp_folder() / "case";
  const fs::path archive = root / "update.zip";
  const fs::path staging = root / "staging";
  std::error_code ignored;
  fs::remove_all(root, ignored);
  fs::create_directories(staging);
  {
    std::FILE* file = std::fopen(archive.c_str(), "wb");
    if (!file) fuzz::property_broken("cannot write the input archive");
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }

  const Entries entries = list_entries(archive);
  (void)update::extract_zip(archive, staging, entries.listed);

  for (const auto& entry : fs::directory_iterator(fuzz::temp_folder()))
    fuzz::check(entry.path() == root, "something was written beside the case folder");
  for (const auto& entry : fs::directory_iterator(root))
    fuzz::check(entry.path() == archive || entry.path() == staging, "something was written beside the staging folder");
  for (const auto& entry : fs::directory_iterator(staging)) {
    const std::string name = entry.path().filename().string();
    fuzz::check(entry.is_regular_file() && !entry.is_symlink(), "extraction made something other than a plain file");
    fuzz::check(entries.accepted.contains(name), "a written name is not the entry-name rule's for any entry");
  }
  return 0;
}
