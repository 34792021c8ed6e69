/*
 * Builds a new compressed ZIP from a list of files, storing each under its bare file name. All
 * inputs are checked before the archive is opened, then added one by one. libzip reads the file
 * contents only when the archive is closed, so the inputs must stay in place until then.
 */
#include "release_archive.hpp"

#include <zip.h>

#include <set>
#include <string>
#include <system_error>

#include "update/zip_handles.hpp"

namespace release {

platform::Result<> pack_archive(const std::filesystem::path& archive, const std::vector<std::filesystem::path>& files) {
  namespace fs = std::filesystem;
  std::set<std::string> names;
  for (const fs::path& file : files) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
      return platform::failure("cannot read '" + file.string() + "': " +
                               (error ? error.message() : std::string("not a regular file")));
    }
    // Folders are dropped, so "a/app.txt" and "b/app.txt" would both be stored as "app.txt" and
    // are refused here.
    if (!names.insert(file.filename().string()).second) {
      return platform::failure("two files are named '" + file.filename().string() + "'");
    }
  }

  int open_error = 0;
  // ZIP_EXCL: a release never overwrites what is already there.
  zip_t* zip = zip_open(update::zip_path_text(archive).c_str(), ZIP_CREATE | ZIP_EXCL, &open_error);
  if (!zip) {
    return platform::failure("cannot create archive '" + archive.string() +
                             "': " + update::zip_open_error_text(open_error));
  }
  update::OwnedZipArchive owned(zip);
  for (const fs::path& file : files) {
    // A length of -1: the whole file.
    zip_source_t* source = zip_source_file(zip, update::zip_path_text(file).c_str(), 0, -1);
    zip_int64_t index = source ? zip_file_add(zip, file.filename().string().c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      // libzip takes over the source only when adding succeeds; after a failure it still belongs
      // to the caller.
      if (source) zip_source_free(source);
      return platform::failure("cannot add '" + file.string() + "': " + zip_strerror(zip));
    }
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
  }
  // A successful close frees the handle, so the owner must let go of it afterwards. A failed close
  // leaves it valid, still readable for the error text and still owned.
  if (zip_close(zip) != 0) {
    std::string text = zip_strerror(zip);
    return platform::failure("cannot write archive '" + archive.string() + "': " + text);
  }
  owned.release();  // closed and written
  return {};
}

}  // namespace release
