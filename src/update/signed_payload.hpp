#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "update/manifest.hpp"

namespace update {

struct SignedFile {
  std::string name;    // trimmed
  std::string sha256;  // trimmed, lower-cased
  std::uint64_t size = 0;
};

// The manifest's signed content in normalized form.
struct SignedPayloadNormalized {
  std::string version;  // trimmed
  std::string url;      // trimmed
  std::string sha256;   // trimmed, lower-cased
  std::string notes;    // exactly as received
  std::vector<SignedFile> files;  // manifest order
};

SignedPayloadNormalized normalize_for_signing(const Manifest& manifest);

// The manifest with the values its signature covers: version, URL, names
// and digests trimmed, digests lower-cased; notes and signature as received.
// What is downloaded and named after a verified manifest comes from this.
Manifest signed_values(const Manifest& manifest);

// The exact message bytes the publisher signs: compact JSON of the
// normalized payload, members in fixed order, no white space.
std::string signed_payload_bytes(const Manifest& manifest);

}  // namespace update
