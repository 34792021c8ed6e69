#pragma once
#include <cstdint>
#include <vector>

#include "update/manifest.hpp"

namespace update {

// The most bytes a release archive may have: the listed files' sizes plus
// what a ZIP adds to them. Deflate stores incompressible data with at most
// 5 bytes per 16 KiB block (1/1024 covers it); every listed file brings a
// local header, a directory entry and a data descriptor (64 KiB allows long
// names and extra fields); 1 MiB covers the end records and the small
// unlisted entries a release carries (folders, a read-me). Saturates
// instead of overflowing.
std::uint64_t archive_size_limit(const std::vector<ManifestFile>& files);

}  // namespace update
