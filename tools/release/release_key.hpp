#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/evp.h>

#include "platform/result.hpp"
#include "update/owned_handles.hpp"

namespace release {

using PrivateKey = update::OwnedPkey;

// Makes a new Ed25519 key and writes it as PKCS#8 PEM to a new file that
// only its owner may read (mode 0600); an existing file is never replaced.
platform::Result<PrivateKey> generate_key(const std::filesystem::path& private_key_file);

// Reads an Ed25519 private key in PEM form.
platform::Result<PrivateKey> load_key(const std::filesystem::path& private_key_file);

// The public half as 44 characters of standard base64.
std::string public_key_base64(EVP_PKEY* key);

// An Ed25519 signature (RFC 8032, no pre-hashing) over `message`, base64.
platform::Result<std::string> sign_base64(EVP_PKEY* key, std::string_view message);

}  // namespace release
