#pragma once
#include <filesystem>
#include <vector>

#include "platform/result.hpp"
#include "update/manifest.hpp"

namespace update {

// Writes the archive entries the manifest lists (matched by the last
// component of their enclosed path) into `staging`, in central-directory
// order. An entry whose size differs from the manifest ends it before
// anything of that entry is written; the ZIP reader's text for unreadable
// archives and entries, the operating system's for write errors.
platform::Result<> extract_zip(const std::filesystem::path& archive, const std::filesystem::path& staging,
                               const std::vector<ManifestFile>& files);

}  // namespace update
