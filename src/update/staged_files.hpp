#pragma once
#include <filesystem>
#include <vector>

#include "platform/result.hpp"
#include "update/manifest.hpp"

namespace update {

// Checks, in manifest order, that every listed file is in `staging` with
// the listed size and SHA-256.
platform::Result<> verify_staged_files(const std::filesystem::path& staging, const std::vector<ManifestFile>& files);

}  // namespace update
