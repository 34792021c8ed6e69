#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/result.hpp"
#include "update/owned_handles.hpp"

namespace update {

// SHA-256 of bytes fed in pieces, for contents too large to hold at once.
class Sha256 {
 public:
  // Fails when the crypto library offers no SHA-256.
  static platform::Result<Sha256> start();

  void update(const void* bytes, std::size_t size);
  // The digest of everything fed so far as 64 lower-case hexadecimal digits;
  // the hasher is spent afterwards.
  std::string finish_hex();

 private:
  explicit Sha256(EVP_MD_CTX* ctx) : ctx_(ctx) {}
  OwnedMdCtx ctx_;
};

// SHA-256 of the file's contents as 64 lower-case hexadecimal digits, read
// in 64 KiB blocks; the operating system's error when it cannot be read.
platform::Result<std::string> sha256_hex(const std::filesystem::path& path);

}  // namespace update
