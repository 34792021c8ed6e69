/*
 * Computes SHA-256 through OpenSSL, either from pieces a caller feeds or from a whole file. The
 * order is start, any number of updates, then finish_hex once; sha256_hex follows it with a single
 * reused block, so memory use does not grow with the file.
 */
#include "update/sha256.hpp"

#include <vector>

#include <openssl/evp.h>

#include "platform/file.hpp"

namespace update {
namespace {

constexpr std::size_t kBlock = 64 * 1024;

}  // namespace

platform::Result<Sha256> Sha256::start() {
  Sha256 hasher(EVP_MD_CTX_new());
  // The context already has its owner here, so it is freed when initialization fails too.
  if (!hasher.ctx_ || EVP_DigestInit_ex(hasher.ctx_.get(), EVP_sha256(), nullptr) != 1) {
    return platform::failure("SHA-256 is not available");
  }
  return hasher;
}

void Sha256::update(const void* bytes, std::size_t size) {
  if (size > 0) EVP_DigestUpdate(ctx_.get(), bytes, size);
}

std::string Sha256::finish_hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx_.get(), digest, &length);

  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    // High four bits first: byte 0xA7 becomes "a7", and 32 bytes become 64 digits.
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xF]);
  }
  return out;
}

platform::Result<std::string> sha256_hex(const std::filesystem::path& path) {
  auto file = platform::open_file_for_reading(path);
  if (!file) return std::unexpected(file.error());

  auto hasher = Sha256::start();
  if (!hasher) return std::unexpected(hasher.error());
  std::vector<unsigned char> block(kBlock);
  for (;;) {
    auto n = file->read(block.data(), block.size());
    if (!n) return std::unexpected(n.error());
    // Zero bytes read means the end, so an empty file gets the digest of empty input, not an
    // error.
    if (*n == 0) break;
    hasher->update(block.data(), *n);
  }
  return hasher->finish_hex();
}

}  // namespace update
