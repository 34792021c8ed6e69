#pragma once
// Folders the tests need, from the environment when set, else as configured.
#include <cstdlib>
#include <filesystem>

namespace test_paths {

inline std::filesystem::path from_env_or(const char* name, const char* configured) {
  const char* value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? std::filesystem::path(value) : std::filesystem::path(configured);
}

inline std::filesystem::path source_dir() { return from_env_or("NUVRA_SOURCE_DIR", NUVRA_TEST_SOURCE_DIR); }
inline std::filesystem::path binary_dir() { return from_env_or("NUVRA_BINARY_DIR", NUVRA_TEST_BINARY_DIR); }
inline std::filesystem::path url_data_dir() { return from_env_or("NUVRA_URL_DATA_DIR", NUVRA_TEST_URL_DATA_DIR); }
// An outside copy of the URL test data, which need not exist.
inline std::filesystem::path conformance_dir() {
  return from_env_or("NUVRA_CONFORMANCE_DIR", NUVRA_TEST_CONFORMANCE_DIR);
}

}  // namespace test_paths
