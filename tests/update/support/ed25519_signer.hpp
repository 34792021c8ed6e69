/*
 * Generates a fresh Ed25519 key in the constructor, hands out its public half and signs messages
 * with the private half, each as raw bytes or as Base64. A signature checks only against the
 * public key of the same object, so a test must take both from one signer.
 */
#pragma once
// A throwaway Ed25519 key pair for tests, made with OpenSSL directly so the
// updater's own code is not used to check itself.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/evp.h>

#include "text/base64.hpp"

namespace update_test {

class Ed25519Signer {
 public:
  Ed25519Signer() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key) != 1) {
      EVP_PKEY_CTX_free(ctx);
      throw std::runtime_error("Ed25519 key generation failed");
    }
    EVP_PKEY_CTX_free(ctx);
    key_.reset(key);
  }

  std::vector<std::uint8_t> public_key_bytes() const {
    // A raw Ed25519 public key is 32 bytes; len carries the buffer size in and the key size out.
    std::vector<std::uint8_t> out(32);
    std::size_t len = out.size();
    EVP_PKEY_get_raw_public_key(key_.get(), out.data(), &len);
    return out;
  }
  std::string public_key_base64() const { return text::encode_base64(public_key_bytes()); }

  std::vector<std::uint8_t> sign(std::string_view message) const {
    std::vector<std::uint8_t> sig(64);
    std::size_t len = sig.size();
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    // Ed25519 does its own hashing, so the digest argument stays null and the whole message goes
    // through one EVP_DigestSign call instead of update calls.
    bool ok = md && EVP_DigestSignInit(md, nullptr, nullptr, nullptr, key_.get()) == 1 &&
              EVP_DigestSign(md, sig.data(), &len, reinterpret_cast<const unsigned char*>(message.data()),
                             message.size()) == 1;
    EVP_MD_CTX_free(md);
    if (!ok) throw std::runtime_error("Ed25519 signing failed");
    return sig;
  }
  std::string sign_base64(std::string_view message) const { return text::encode_base64(sign(message)); }

 private:
  struct Free {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  };
  std::unique_ptr<EVP_PKEY, Free> key_;
};

}  // namespace update_test
