/*
 * Runs one table through the strict decoder and back through the encoder, then gives the decoder
 * near-miss texts it must refuse.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "text/base64.hpp"

namespace {

TEST(Base64Strict, DecodesCanonicalText) {
  struct Case {
    std::string text;
    std::vector<std::uint8_t> bytes;
  };
  for (const Case& c : {Case{"", {}}, Case{"Zg==", {'f'}}, Case{"Zm8=", {'f', 'o'}}, Case{"Zm9v", {'f', 'o', 'o'}},
                        Case{"Zm9vYg==", {'f', 'o', 'o', 'b'}}, Case{"+/+/", {0xfb, 0xff, 0xbf}}}) {
    auto decoded = text::decode_base64_strict(c.text);
    ASSERT_TRUE(decoded) << c.text;
    EXPECT_EQ(*decoded, c.bytes) << c.text;
    EXPECT_EQ(text::encode_base64(c.bytes), c.text);
  }
}

TEST(Base64Strict, RejectsAnythingElse) {
  // "Zh==" holds the bits of 'f' plus leftover bits 0001; only "Zg==", with leftover bits 0000, is
  // canonical.
  for (const char* text : {"Zg", "Zg=", "Zm8", "Zh==", "Zm9=", "Zg==Zg==", "Z===", "====", "Zm9v\n", " Zm9v",
                           "Zm 9v", "-_-_", "Zm9v=", "Zg=A", "Zm\x80v"}) {
    EXPECT_FALSE(text::decode_base64_strict(text)) << text;
  }
}

}  // namespace
