/*
 * Builds the JSON manifest of a release, signs it and returns its text. The archive is hashed and
 * its files described first, then the signature is made over the filled-in fields, and last the
 * document is written out. The finished text is then read back, validated and verified, so a
 * caller gets either text that passed these checks or the first error met.
 */
#include "release_manifest.hpp"

#include <nlohmann/json.hpp>

#include "archive_entries.hpp"
#include "release_key.hpp"
#include "update/manifest_reader.hpp"
#include "update/manifest_validation.hpp"
#include "update/sha256.hpp"
#include "update/signature.hpp"
#include "update/signed_payload.hpp"

namespace release {

platform::Result<std::string> build_signed_manifest(const ReleaseInput& input, EVP_PKEY* key) {
  auto archive_digest = update::sha256_hex(input.archive);
  if (!archive_digest) {
    return platform::failure("cannot read archive '" + input.archive.string() + "': " + archive_digest.error().message);
  }
  auto files = describe_files(input.archive, input.files);
  if (!files) return std::unexpected(files.error());

  update::Manifest manifest;
  manifest.version = input.version;
  manifest.url = input.url;
  manifest.sha256 = *archive_digest;
  manifest.notes = input.notes;
  manifest.files = std::move(*files);
  // Sign exactly the bytes the program rebuilds from the document.
  auto signature = sign_base64(key, update::signed_payload_bytes(manifest));
  if (!signature) return std::unexpected(signature.error());
  manifest.signature = *signature;

  nlohmann::json entries = nlohmann::json::array();
  // Plain json sorts object keys, giving name, sha256, size; the ordered_json below keeps the
  // order of assignment.
  for (const auto& f : manifest.files) entries.push_back({{"name", f.name}, {"sha256", f.sha256}, {"size", f.size}});
  nlohmann::ordered_json doc;
  doc["version"] = manifest.version;
  doc["url"] = manifest.url;
  doc["sha256"] = manifest.sha256;
  doc["notes"] = manifest.notes;
  doc["files"] = entries;
  doc["signature"] = manifest.signature;
  std::string text;
  try {
    // Invalid UTF-8 is noticed here, not on assignment: dump throws when it meets such a string.
    text = doc.dump(2) + "\n";
  } catch (const nlohmann::json::exception&) {
    return platform::failure("version, URL, notes and file names must be valid UTF-8");
  }

  // Refuse to hand out a manifest the program would reject.
  auto reread = update::read_manifest(text);
  if (!reread) return std::unexpected(reread.error());
  if (auto valid = update::validate_manifest(*reread, input.required_files); !valid) {
    return std::unexpected(valid.error());
  }
  // The public half comes from the signing key itself, so this shows that the reread fields still
  // match the signature.
  if (auto verified = update::verify_manifest_signature(*reread, public_key_base64(key)); !verified) {
    return std::unexpected(verified.error());
  }
  return text;
}

}  // namespace release
