#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace update {

// One file the release archive must deliver.
struct ManifestFile {
  std::string name;
  std::string sha256;
  std::uint64_t size = 0;
};

// The update manifest as published next to the release archive. Absent
// optional members read as empty.
struct Manifest {
  std::string version;
  std::string url;
  std::string sha256;
  std::string notes;
  std::vector<ManifestFile> files;
  std::string signature;
};

}  // namespace update
