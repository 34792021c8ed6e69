#pragma once
#include <string_view>

#include "platform/result.hpp"
#include "update/manifest.hpp"

namespace update {

// Reads a manifest document strictly: a repeated key, a missing required key
// or a value of the wrong JSON type makes it unreadable, as does malformed
// JSON. Unknown keys are ignored. The error is "Failed to read JSON: " and
// the reader's description with its position.
platform::Result<Manifest> read_manifest(std::string_view body);

}  // namespace update
