#pragma once
#include <filesystem>
#include <string>

#include "platform/result.hpp"

namespace update {

// SHA-256 of the file's contents as 64 lower-case hexadecimal digits, read
// in 64 KiB blocks; the operating system's error when it cannot be read.
platform::Result<std::string> sha256_hex(const std::filesystem::path& path);

}  // namespace update
