/*
 * Checks a manifest's signature in stages: the key is decoded and tested, then the signature is
 * decoded, then OpenSSL verifies it over bytes rebuilt by signed_payload_bytes. As the message
 * comes from the parsed fields, member order and spacing in the received JSON have no influence.
 */
#include "update/signature.hpp"

#include <span>

#include <openssl/evp.h>

#include "text/trim.hpp"
#include "text/base64.hpp"
#include "update/ed25519_point.hpp"
#include "update/owned_handles.hpp"
#include "update/signed_payload.hpp"

namespace update {

platform::Result<> verify_manifest_signature(const Manifest& manifest, std::string_view public_key) {
  using platform::failure;
  auto key = text::decode_base64_strict(public_key);
  if (!key) return failure("embedded update public key is invalid");
  // 44 base64 characters with one "=" give 33 - 1 = 32 bytes. This test must precede the
  // fixed-size span below, which requires 32 readable bytes.
  if (key->size() != 32) return failure("embedded update public key has wrong length");
  if (!is_valid_ed25519_point(std::span<const std::uint8_t, 32>(key->data(), 32))) {
    return failure("embedded update public key is invalid");
  }

  auto signature = text::decode_base64_strict(text::trim(manifest.signature));
  if (!signature) return failure("update manifest signature is invalid base64");
  // 64 bytes correspond to 88 base64 characters, the last two being "=".
  if (signature->size() != 64) return failure("update manifest signature has wrong length");

  std::string message = signed_payload_bytes(manifest);

  OwnedPkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size()));
  if (!pkey) return failure("embedded update public key is invalid");
  OwnedMdCtx ctx(EVP_MD_CTX_new());
  // Plain Ed25519 (RFC 8032): no digest, no context, one-shot over the message.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
      EVP_DigestVerify(ctx.get(), signature->data(), signature->size(),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
    // Only a result of 1 is a match; a mismatch (0) and an internal error (negative) are both
    // refused here.
    return failure("update manifest signature verification failed");
  }
  return {};
}

}  // namespace update
