// The update manifest reader, its validation and the signed payload. For a
// manifest that passes validation, the payload is JSON holding the normalized
// values, a signature made over it verifies, and one made before any signed
// value changed does not.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "fuzz_check.hpp"
#include "text/base64.hpp"
#include "update/manifest_reader.hpp"
#include "update/manifest_validation.hpp"
#include "update/signature.hpp"
#include "update/signed_payload.hpp"

namespace {

// A key pair made for this run: the publisher's key stays with the publisher.
struct SigningKey {
  // Must start as null: key generation allocates a new key only when the pointer it is given holds
  // none.
  EVP_PKEY* key = nullptr;
  std::string public_base64;

  SigningKey() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key) != 1)
      fuzz::property_broken("cannot make an Ed25519 key");
    EVP_PKEY_CTX_free(ctx);
    // A raw Ed25519 public key is 32 bytes; its base64 form is what the verifier is given.
    std::vector<std::uint8_t> raw(32);
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(key, raw.data(), &length) != 1) fuzz::property_broken("no public key");
    public_base64 = text::encode_base64(raw);
  }

  // Signs in one shot and returns the 64-byte signature as base64. Ed25519 does its own hashing,
  // so the digest argument stays null, and OpenSSL offers no piecewise update for it.
  std::string sign(std::string_view message) const {
    std::vector<std::uint8_t> signature(64);
    std::size_t length = signature.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx || EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) != 1 ||
        EVP_DigestSign(ctx, signature.data(), &length, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1)
      fuzz::property_broken("cannot sign");
    EVP_MD_CTX_free(ctx);
    return text::encode_base64(signature);
  }
};

// Compares the payload with the normalized manifest, not the raw one, since normalizing may change
// values before they are signed.
void check_payload(const update::Manifest& manifest) {
  const auto expected = update::normalize_for_signing(manifest);
  // With exceptions turned off, bad JSON yields a discarded value, which the object check below
  // then reports as a broken property.
  const auto payload = nlohmann::json::parse(update::signed_payload_bytes(manifest), nullptr, false);
  fuzz::check(payload.is_object(), "the signed payload is not a JSON object");
  fuzz::check(payload.value("version", "") == expected.version && payload.value("url", "") == expected.url &&
                  payload.value("sha256", "") == expected.sha256 && payload.value("notes", "") == expected.notes,
              "the signed payload holds other values");
  const auto& files = payload["files"];
  // Equal lengths must be settled first, because the loop indexes both lists with the same
  // counter.
  fuzz::check(files.is_array() && files.size() == expected.files.size(), "the signed payload lists other files");
  for (std::size_t i = 0; i < files.size(); ++i) {
    fuzz::check(files[i].value("name", "") == expected.files[i].name &&
                    files[i].value("sha256", "") == expected.files[i].sha256 &&
                    files[i].value("size", std::uint64_t{0}) == expected.files[i].size,
                "the signed payload holds another file entry");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first input and kept for the whole process, so key generation is not repeated for
  // each input.
  static const SigningKey signing_key;
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  auto manifest = update::read_manifest(body);
  if (!manifest) {
    // Refused input is a normal outcome, but the error must carry this prefix; anything else
    // counts as a broken property.
    fuzz::check(manifest.error().message.starts_with("Failed to read JSON: "), "an unexpected reading error");
    return 0;
  }
  if (auto valid = update::validate_manifest(*manifest); !valid) {
    fuzz::check(!valid.error().message.empty(), "a validation error without text");
    return 0;
  }

  check_payload(*manifest);
  // The manifest's own signature, made with some other key or none.
  (void)update::verify_manifest_signature(*manifest, signing_key.public_base64);

  update::Manifest signed_manifest = *manifest;
  // The payload is built while the old signature is still in place, so the check below holds only
  // if the payload does not depend on that field.
  signed_manifest.signature = signing_key.sign(update::signed_payload_bytes(signed_manifest));
  fuzz::check(update::verify_manifest_signature(signed_manifest, signing_key.public_base64).has_value(),
              "a signature over the payload does not verify");

  // Keeps the signature made for the unchanged values, so the one altered size is the only
  // difference the verifier can notice.
  update::Manifest changed = signed_manifest;
  // Relies on a validated manifest listing at least one file. Adding one always gives a different
  // size, as even the largest unsigned value wraps to 0.
  changed.files.front().size += 1;
  fuzz::check(!update::verify_manifest_signature(changed, signing_key.public_base64).has_value(),
              "a signature still verifies after a signed value changed");
  return 0;
}
