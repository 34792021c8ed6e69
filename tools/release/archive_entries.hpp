#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.hpp"
#include "update/manifest.hpp"

namespace release {

// Size and SHA-256 of each named file as the updater will extract it from
// the archive: the entry whose enclosed path ends in that name. A name with
// no entry, or with more than one, is an error.
platform::Result<std::vector<update::ManifestFile>> describe_files(const std::filesystem::path& archive,
                                                                  const std::vector<std::string>& names);

}  // namespace release
