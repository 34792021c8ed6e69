#include "page_load_guard_module.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "../posix/instance_paths.hpp"

extern const unsigned char nuvra_page_load_guard_module[];
extern const std::size_t nuvra_page_load_guard_module_size;

namespace platform::gtk {
namespace {

namespace fs = std::filesystem;

constexpr char kModuleName[] = "libnuvra-page-load-guard.so";

std::string_view module_bytes() {
  return {reinterpret_cast<const char*>(nuvra_page_load_guard_module), nuvra_page_load_guard_module_size};
}

std::string error_text(const std::string& what, const fs::path& path) {
  return what + " '" + path.string() + "': " + std::strerror(errno);
}

// A folder only we can write to: what WebKit loads from it runs in our web
// processes.
Result<> make_private_folder(const fs::path& folder) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return failure(error_text("cannot create", folder));
  struct stat st{};
  if (lstat(folder.c_str(), &st) != 0) return failure(error_text("cannot inspect", folder));
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 0077) != 0) {
    return failure("'" + folder.string() + "' is not a private folder of this user");
  }
  return {};
}

bool holds_module(const fs::path& file) {
  struct stat st{};
  if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) return false;
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes == module_bytes();
}

// Written beside its final name and moved there, so that a web process
// never loads half a file and two instances starting at once agree.
Result<> write_module(const fs::path& folder, const fs::path& file) {
  std::string temp = (folder / "module-XXXXXX").string();
  int fd = mkstemp(temp.data());
  if (fd < 0) return failure(error_text("cannot create a file in", folder));
  std::string_view bytes = module_bytes();
  bool written = true;
  while (!bytes.empty() && written) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  written = close(fd) == 0 && written;
  if (!written || rename(temp.c_str(), file.c_str()) != 0) {
    auto error = failure(error_text("cannot write", file));
    unlink(temp.c_str());
    return error;
  }
  return {};
}

}  // namespace

// One folder per content: an older or newer program running beside this one
// keeps its own extension.
Result<fs::path> deploy_page_load_guard() {
  auto base = posix::instance_directory();
  if (!base) return std::unexpected(base.error());
  g_autofree gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, nuvra_page_load_guard_module,
                                              nuvra_page_load_guard_module_size);
  const fs::path folder = *base / ("nuvra-page-guard-" + std::string(digest, 16));
  if (auto made = make_private_folder(folder); !made) return std::unexpected(made.error());
  const fs::path file = folder / kModuleName;
  if (!holds_module(file)) {
    if (auto written = write_module(folder, file); !written) return std::unexpected(written.error());
  }
  return folder;
}

}  // namespace platform::gtk
