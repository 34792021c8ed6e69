#pragma once
#include <string_view>

#include <nuvra/build_config.hpp>

#include "platform/result.hpp"
#include "update/manifest.hpp"

namespace update {

// The release's Ed25519 verification key, 44 characters of standard base64.
inline constexpr std::string_view kUpdatePublicKey = nuvra::build::kUpdatePublicKey;

// Checks the manifest's Ed25519 signature over signed_payload_bytes with
// `public_key` (standard base64, decoded afresh each time). Call only for a
// manifest that passed validate_manifest.
platform::Result<> verify_manifest_signature(const Manifest& manifest,
                                             std::string_view public_key = kUpdatePublicKey);

}  // namespace update
