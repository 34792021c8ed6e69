#pragma once
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/evp.h>

#include "platform/result.hpp"

namespace release {

struct ReleaseInput {
  std::filesystem::path archive;
  std::string version;
  std::string url;
  std::string notes;
  std::vector<std::string> files;
  std::span<const std::string_view> required_files;
};

// The signed manifest document for the release, checked the way the
// program will check it before it is handed out.
platform::Result<std::string> build_signed_manifest(const ReleaseInput& input, EVP_PKEY* key);

}  // namespace release
