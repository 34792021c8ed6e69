/*
 * Turns a manifest into the values its signature covers, and those into the message bytes. Both
 * signed_values and signed_payload_bytes go through normalize_for_signing, so the values used
 * after verification are the ones that were signed. A change to trimming, member order or
 * punctuation changes the bytes, and existing signatures no longer match.
 */
#include "update/signed_payload.hpp"

#include "text/trim.hpp"
#include "update/digest_text.hpp"
#include "update/json_string.hpp"

namespace update {

SignedPayloadNormalized normalize_for_signing(const Manifest& m) {
  SignedPayloadNormalized p;
  p.version = std::string(text::trim(m.version));
  p.url = std::string(text::trim(m.url));
  p.sha256 = normalized_digest(m.sha256);
  // Not trimmed: a trailing line break in the notes is part of the signed text.
  p.notes = m.notes;
  p.files.reserve(m.files.size());
  for (const ManifestFile& f : m.files) {
    p.files.push_back(SignedFile{std::string(text::trim(f.name)), normalized_digest(f.sha256), f.size});
  }
  return p;
}

Manifest signed_values(const Manifest& m) {
  SignedPayloadNormalized p = normalize_for_signing(m);
  Manifest out;
  out.version = std::move(p.version);
  out.url = std::move(p.url);
  out.sha256 = std::move(p.sha256);
  out.notes = std::move(p.notes);
  // The signature cannot cover itself, so the normalized form lacks it and it is copied from the
  // input.
  out.signature = m.signature;
  out.files.reserve(p.files.size());
  for (SignedFile& f : p.files) out.files.push_back(ManifestFile{std::move(f.name), std::move(f.sha256), f.size});
  return out;
}

namespace {

void member(std::string& out, std::string_view key, std::string_view value) {
  append_json_string_literal(out, key);
  out.push_back(':');
  append_json_string_literal(out, value);
}

}  // namespace

// Version "1.2" with one file gives
// {"version":"1.2","url":"u","sha256":"ab","notes":"","files":[{"name":"a","sha256":"cd","size":5}]}.
// The size is a bare number, which is why it bypasses member().
std::string signed_payload_bytes(const Manifest& manifest) {
  SignedPayloadNormalized p = normalize_for_signing(manifest);
  std::string out = "{";
  member(out, "version", p.version);
  out.push_back(',');
  member(out, "url", p.url);
  out.push_back(',');
  member(out, "sha256", p.sha256);
  out.push_back(',');
  member(out, "notes", p.notes);
  out += ",\"files\":[";
  for (std::size_t i = 0; i < p.files.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.push_back('{');
    member(out, "name", p.files[i].name);
    out.push_back(',');
    member(out, "sha256", p.files[i].sha256);
    out += ",\"size\":" + std::to_string(p.files[i].size) + "}";
  }
  out += "]}";
  return out;
}

}  // namespace update
