#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "file_bytes.hpp"
#include "run_and_capture.hpp"
#include "temp_folder.hpp"
#include "update/sha256.hpp"

namespace {

using test_support::write_bytes;

TEST(Sha256Hex, DigestsOfKnownContents) {
  test_support::TempFolder dir;
  struct Case {
    std::string content;
    std::string digest;
  };
  for (const Case& c : {
           Case{"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
           Case{"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
           Case{std::string(65536, 'a'), "bf718b6f653bebc184e1479f1935b8da974d701b893afcf49e701f3e2f9f9c5a"},
       }) {
    auto path = dir.path() / "f";
    write_bytes(path, c.content);
    auto digest = update::sha256_hex(path);
    ASSERT_TRUE(digest) << digest.error().message;
    EXPECT_EQ(*digest, c.digest);
  }
}

TEST(Sha256Hex, MultiBlockFileMatchesOpenssl) {
  test_support::TempFolder dir;
  auto path = dir.path() / "big";
  std::string content(3 * 65536 + 123, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 31 + 7) % 251);
  write_bytes(path, content);
  auto digest = update::sha256_hex(path);
  ASSERT_TRUE(digest);
  EXPECT_EQ(digest->find_first_not_of("0123456789abcdef"), std::string::npos) << *digest;
  // Python's hashlib and `openssl dgst` agree on this value.
  EXPECT_EQ(*digest, "9d321f1270e356dacb47b8d853a2ce3f6ffb6dcd19b3229b1c5ccaf5ec091a5d");
#ifndef _WIN32
  // Windows has no openssl command to ask.
  EXPECT_EQ(*digest, update_test::run_and_capture("openssl dgst -sha256 -r " + path.string()).substr(0, 64));
#endif
}

TEST(Sha256Hex, UnreadableFileGivesTheSystemsError) {
  test_support::TempFolder dir;
  auto missing = update::sha256_hex(dir.path() / "missing");
  ASSERT_FALSE(missing);
  auto directory = update::sha256_hex(dir.path());
  ASSERT_FALSE(directory);
#ifdef _WIN32
  // The system's text with its error number (Windows refuses to open a
  // folder as a file with "access denied").
  EXPECT_TRUE(missing.error().message.ends_with("(os error 2)")) << missing.error().message;
  EXPECT_TRUE(directory.error().message.ends_with("(os error 5)")) << directory.error().message;
#else
  EXPECT_EQ(missing.error().message, "No such file or directory");
  EXPECT_EQ(directory.error().message, "Is a directory");
#endif
}

}  // namespace
