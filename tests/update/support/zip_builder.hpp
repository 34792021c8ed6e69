/*
 * Builds an archive through libzip from a list of names and contents, then, if an entry asks for
 * an unsupported method, rewrites the finished file's headers as raw bytes. The patch has to come
 * after zip_close, which is when libzip compresses the data and writes the file. Failures while
 * adding, encrypting or closing throw.
 */
#pragma once
// Writes real ZIP archives with libzip for the tests.
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace update_test {

struct ZipEntry {
  std::string name;
  std::string content;
  enum class Kind { Deflated, Stored, Encrypted, UnsupportedMethod } kind = Kind::Deflated;
};

// Method 98 (PPMd) is patched into the headers of entries of kind
// UnsupportedMethod after writing them stored; the reader cannot decompress it.
inline void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) throw std::runtime_error("zip_open failed");
  for (const ZipEntry& e : entries) {
    // The source only points at e.content, with 0 telling libzip not to free it, so the entries
    // must stay alive and unchanged until zip_close has read them.
    zip_source_t* source = zip_source_buffer(zip, e.content.data(), e.content.size(), 0);
    zip_int64_t index = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error(std::string("zip_file_add: ") + zip_strerror(zip));
    auto i = static_cast<zip_uint64_t>(index);
    bool stored = e.kind == ZipEntry::Kind::Stored || e.kind == ZipEntry::Kind::UnsupportedMethod;
    // Encrypted entries take the deflate branch too and are encrypted after compression.
    zip_set_file_compression(zip, i, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    if (e.kind == ZipEntry::Kind::Encrypted && zip_file_set_encryption(zip, i, ZIP_EM_AES_256, "secret") != 0) {
      throw std::runtime_error(std::string("zip_file_set_encryption: ") + zip_strerror(zip));
    }
  }
  if (zip_close(zip) != 0) throw std::runtime_error(std::string("zip_close: ") + zip_strerror(zip));

  bool patch = false;
  for (const ZipEntry& e : entries) patch = patch || e.kind == ZipEntry::Kind::UnsupportedMethod;
  if (!patch) return;
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  auto patch_headers = [&](const std::string& signature, std::size_t method_offset, std::size_t length_offset,
                           std::size_t name_offset) {
    for (std::size_t pos = bytes.find(signature); pos != std::string::npos; pos = bytes.find(signature, pos + 4)) {
      auto u16 = [&](std::size_t at) {
        // ZIP fields are little-endian: the bytes 0D 00 give 13, the length of "nuvra-parlora".
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
      };
      std::size_t name_len = u16(pos + length_offset);
      std::string name = bytes.substr(pos + name_offset, name_len);
      for (const ZipEntry& e : entries) {
        if (e.kind == ZipEntry::Kind::UnsupportedMethod && e.name == name) {
          bytes[pos + method_offset] = 98;
          bytes[pos + method_offset + 1] = 0;
        }
      }
    }
  };
  // The method is recorded twice per entry, at offset 8 of the local header and at offset 10 of
  // the central one; both are changed so that they agree.
  patch_headers(std::string("PK\x03\x04", 4), 8, 26, 30);   // local headers
  patch_headers(std::string("PK\x01\x02", 4), 10, 28, 46);  // central directory
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace update_test
