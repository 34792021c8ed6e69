#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ed25519_signer.hpp"
#include "text/base64.hpp"
#include "update/ed25519_point.hpp"
#include "update/json_string.hpp"
#include "update/manifest_reader.hpp"
#include "update/signature.hpp"
#include "update/signed_payload.hpp"

using update::Manifest;
using update::ManifestFile;

namespace {

// ---- signed bytes ----

TEST(SignedPayload, MatchesTheHandCheckedBytes) {
  auto m = update::read_manifest(
      R"({"signature":"x","version":" v1.2.3 ","url":"\thttps://h/x y/\u00e9.zip\n","sha256":" ABCdef0129 ",)"
      R"("notes":" Line 1\n\"q\" \\ \/ \u0001\u001f\u007f\b\f\r\t \u00e9 \ud83d\ude00 ",)"
      R"("files":[{"size":42,"name":" a.txt ","sha256":"FF00aa"},{"name":"nuvra-parlora","sha256":"0","size":18446744073709551615}]})");
  ASSERT_TRUE(m) << m.error().message;
  const std::string expected =
      "{\"version\":\"v1.2.3\",\"url\":\"https://h/x y/\xc3\xa9.zip\",\"sha256\":\"abcdef0129\","
      "\"notes\":\" Line 1\\n\\\"q\\\" \\\\ / \\u0001\\u001f\x7f\\b\\f\\r\\t \xc3\xa9 \xf0\x9f\x98\x80 \","
      "\"files\":[{\"name\":\"a.txt\",\"sha256\":\"ff00aa\",\"size\":42},"
      "{\"name\":\"nuvra-parlora\",\"sha256\":\"0\",\"size\":18446744073709551615}]}";
  EXPECT_EQ(update::signed_payload_bytes(*m), expected);
}

TEST(SignedPayload, EmptyNotesAndFilesAreWrittenEmpty) {
  Manifest m;
  m.version = "1";
  m.url = "u";
  m.sha256 = "s";
  EXPECT_EQ(update::signed_payload_bytes(m),
            R"({"version":"1","url":"u","sha256":"s","notes":"","files":[]})");
}

TEST(JsonStringLiteral, EscapesOnlyWhatItMust) {
  const char raw[] = "a\"b\\c\x00\x1b\x7f/</script>";
  EXPECT_EQ(update::json_string_literal(std::string(raw, sizeof raw - 1)),
            "\"a\\\"b\\\\c\\u0000\\u001b\x7f/</script>\"");
}

// ---- public key point ----

std::array<std::uint8_t, 32> point_with_y(std::uint8_t y, bool sign) {
  std::array<std::uint8_t, 32> b{};
  b[0] = y;
  if (sign) b[31] |= 0x80;
  return b;
}

TEST(Ed25519Point, AcceptsCurvePointsAndRejectsTheRest) {
  // RFC 8032, test 1.
  std::array<std::uint8_t, 32> rfc = {0xd7, 0x5a, 0x98, 0x01, 0x82, 0xb1, 0x0a, 0xb7, 0xd5, 0x4b, 0xfe,
                                      0xd3, 0xc9, 0x64, 0x07, 0x3a, 0x0e, 0xe1, 0x72, 0xf3, 0xda, 0xa6,
                                      0x23, 0x25, 0xaf, 0x02, 0x1a, 0x68, 0xf7, 0x07, 0x51, 0x1a};
  EXPECT_TRUE(update::is_valid_ed25519_point(rfc));
  for (int i = 0; i < 8; ++i) {
    auto key = update_test::Ed25519Signer().public_key_bytes();
    EXPECT_TRUE(update::is_valid_ed25519_point(std::span<const std::uint8_t, 32>(key.data(), 32)));
  }
  EXPECT_TRUE(update::is_valid_ed25519_point(point_with_y(1, false)));   // the neutral point
  EXPECT_FALSE(update::is_valid_ed25519_point(point_with_y(1, true)));   // x = 0 with the sign bit
  EXPECT_FALSE(update::is_valid_ed25519_point(point_with_y(2, false)));  // (y^2-1)/(dy^2+1) is no square
  EXPECT_FALSE(update::is_valid_ed25519_point(point_with_y(7, true)));
  EXPECT_TRUE(update::is_valid_ed25519_point(point_with_y(3, true)));
  // y = p = 2^255 - 19 is not a canonical encoding.
  std::array<std::uint8_t, 32> p{};
  p.fill(0xff);
  p[0] = 0xed;
  p[31] = 0x7f;
  EXPECT_FALSE(update::is_valid_ed25519_point(p));
}

// ---- signature ----

class ManifestSignature : public testing::Test {
 protected:
  ManifestSignature() {
    m.version = "0.20.0";
    m.url = "https://example.test/a.zip";
    m.sha256 = std::string(64, 'A');
    m.notes = "Fixes.\nMore fixes.";
    m.files = {ManifestFile{"nuvra-parlora", std::string(64, 'b'), 10}};
    sign();
  }
  void sign() { m.signature = signer.sign_base64(update::signed_payload_bytes(m)); }
  std::string verify(std::string_view key) {
    auto r = update::verify_manifest_signature(m, key);
    return r ? "" : r.error().message;
  }
  std::string verify() { return verify(signer.public_key_base64()); }

  update_test::Ed25519Signer signer;
  Manifest m;
};

TEST_F(ManifestSignature, ValidSignatureVerifies) {
  EXPECT_EQ(m.signature.size(), 88u);
  EXPECT_EQ(verify(), "");
}

TEST_F(ManifestSignature, WhiteSpaceAroundSignedTextsKeepsItValid) {
  m.version = " 0.20.0\t";
  m.url = "\nhttps://example.test/a.zip ";
  m.sha256 = std::string(64, 'a');  // signed lower-cased either way
  m.files[0].name = " nuvra-parlora";
  m.signature = "  " + m.signature + "\n";
  EXPECT_EQ(verify(), "");
}

TEST_F(ManifestSignature, ChangedContentFailsVerification) {
  const std::string fail = "update manifest signature verification failed";
  auto changed = [&](auto change) {
    Manifest saved = m;
    change(m);
    std::string r = verify();
    m = saved;
    return r;
  };
  EXPECT_EQ(changed([](Manifest& x) { x.notes[0] = 'f'; }), fail);
  EXPECT_EQ(changed([](Manifest& x) { x.notes += "\n"; }), fail);
  EXPECT_EQ(changed([](Manifest& x) { x.notes = " " + x.notes; }), fail);
  EXPECT_EQ(changed([](Manifest& x) { x.version = "v0.20.0"; }), fail);
  EXPECT_EQ(changed([](Manifest& x) { x.url += "x"; }), fail);
  EXPECT_EQ(changed([](Manifest& x) { x.files[0].size = 11; }), fail);
  EXPECT_EQ(changed([](Manifest& x) { x.files.push_back(x.files[0]); }), fail);
  EXPECT_EQ(changed([](Manifest& x) { x.sha256[0] = 'B'; }), fail);
  EXPECT_EQ(verify(update_test::Ed25519Signer().public_key_base64()), fail);  // another key
  EXPECT_EQ(verify(), "");
}

TEST_F(ManifestSignature, BadSignatureEncodings) {
  const std::string good = m.signature;
  auto with = [&](std::string sig) {
    m.signature = sig;
    return verify();
  };
  EXPECT_EQ(with(good.substr(0, 86)), "update manifest signature is invalid base64");  // padding left out
  EXPECT_EQ(with(good.substr(0, 40) + "\n" + good.substr(40)), "update manifest signature is invalid base64");
  EXPECT_EQ(with(std::string(85, 'A') + "_=="), "update manifest signature is invalid base64");
  EXPECT_EQ(with(std::string(85, 'A') + "-=="), "update manifest signature is invalid base64");
  EXPECT_EQ(with(text::encode_base64(std::vector<std::uint8_t>(63, 7))), "update manifest signature has wrong length");
  EXPECT_EQ(with(text::encode_base64(std::vector<std::uint8_t>(65, 7))), "update manifest signature has wrong length");
  EXPECT_EQ(with(std::string(86, 'A') + "=="), "update manifest signature verification failed");
}

TEST_F(ManifestSignature, BrokenEmbeddedKeys) {
  EXPECT_EQ(verify("not base64!"), "embedded update public key is invalid");
  std::string key = signer.public_key_base64();
  EXPECT_EQ(verify(key.substr(0, 43)), "embedded update public key is invalid");
  EXPECT_EQ(verify(text::encode_base64(std::vector<std::uint8_t>(31, 1))), "embedded update public key has wrong length");
  EXPECT_EQ(verify(text::encode_base64(std::vector<std::uint8_t>(33, 1))), "embedded update public key has wrong length");
  auto off_curve = point_with_y(2, false);
  EXPECT_EQ(verify(text::encode_base64(off_curve)), "embedded update public key is invalid");
}

TEST(UpdatePublicKey, ComesFromTheBuildSettings) {
  EXPECT_EQ(update::kUpdatePublicKey, std::string_view(nuvra::build::kUpdatePublicKey));
  EXPECT_EQ(update::kUpdatePublicKey.size(), 44u);
  auto key = text::decode_base64_strict(update::kUpdatePublicKey);
  ASSERT_TRUE(key);
  ASSERT_EQ(key->size(), 32u);
  EXPECT_TRUE(update::is_valid_ed25519_point(std::span<const std::uint8_t, 32>(key->data(), 32)));
}

}  // namespace
