#pragma once
// Every file under a directory with its bytes and mode, to prove a failed
// update left the installed program untouched.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "file_bytes.hpp"

namespace update_test {

struct FileState {
  std::string content;
  unsigned mode = 0;
  bool operator==(const FileState&) const = default;
};
using DirSnapshot = std::map<std::string, FileState>;

// `skip` names a top-level entry left out (the staging directory).
inline DirSnapshot snapshot(const std::filesystem::path& dir, const std::string& skip = ".update-staging") {
  DirSnapshot out;
  for (auto it = std::filesystem::recursive_directory_iterator(dir); it != std::filesystem::recursive_directory_iterator();
       ++it) {
    std::string rel = it->path().lexically_relative(dir).string();
    if (it.depth() == 0 && it->path().filename() == skip) {
      it.disable_recursion_pending();
      continue;
    }
    struct stat st {};
    ::lstat(it->path().c_str(), &st);
    out[rel] = FileState{it->is_regular_file() ? test_support::read_bytes(it->path()) : std::string("<dir>"),
                         static_cast<unsigned>(st.st_mode)};
  }
  return out;
}

}  // namespace update_test
