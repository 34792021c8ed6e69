#pragma once
#include <filesystem>
#include <vector>

#include "platform/result.hpp"

namespace release {

// Writes a new ZIP archive at `archive` holding each file under its own name
// (no folders), compressed. Never replaces an existing file; two files with
// the same name, or one that cannot be read, are errors and leave nothing.
platform::Result<> pack_archive(const std::filesystem::path& archive, const std::vector<std::filesystem::path>& files);

}  // namespace release
