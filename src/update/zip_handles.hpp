#pragma once
#include <zip.h>

#include <filesystem>
#include <memory>
#include <string>

namespace update {

// Owners of libzip's archive and entry handles. An archive is only ever
// read, so it is discarded rather than written back.
struct ZipArchiveDiscard {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipEntryClose {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

using OwnedZipArchive = std::unique_ptr<zip_t, ZipArchiveDiscard>;
using OwnedZipEntry = std::unique_ptr<zip_file_t, ZipEntryClose>;

// A path as zip_open takes it: UTF-8 (libzip turns it into UTF-16 on
// Windows; on POSIX these are the path's own bytes).
inline std::string zip_path_text(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// libzip's text for the error code zip_open reports.
inline std::string zip_open_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace update
