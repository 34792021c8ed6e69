#pragma once
#include <span>
#include <string_view>

#include "platform/result.hpp"
#include "update/manifest.hpp"
#include "update/required_files.hpp"

namespace update {

// The structural rules a manifest must pass before anything else happens;
// fails with the first broken rule's message. `required` names the files
// the release must contain (this platform's program files by default).
platform::Result<> validate_manifest(const Manifest& manifest,
                                     std::span<const std::string_view> required = kRequiredFiles);

// 64 characters, each a hexadecimal digit in either case.
bool is_sha256_hex(std::string_view text);

}  // namespace update
