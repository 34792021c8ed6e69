#include "update/install.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>

#include "platform/system.hpp"
#include "text/utf8.hpp"
#include "update/os_error.hpp"
#include "update/required_files.hpp"
#include "update/update_script.hpp"

namespace update {
namespace {

// The script goes to a fresh file first and then takes the fixed name, so a
// link planted under that name in a shared temp directory is replaced, not
// followed.
platform::Result<> write_script(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::path fresh = path;
  fresh += "." + std::to_string(platform::current_process_id()) + ".new";
  std::error_code ec;
  std::filesystem::remove(fresh, ec);

  errno = 0;
  std::FILE* out = std::fopen(fresh.string().c_str(), "wbx");
  if (!out) return platform::failure(os_error_text(errno));
  errno = 0;
  bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  int write_errno = errno;
  if (std::fclose(out) != 0 && written) {
    written = false;
    write_errno = errno;
  }
  if (!written) {
    std::filesystem::remove(fresh, ec);
    return platform::failure(os_error_text(write_errno ? write_errno : EIO));
  }
  std::filesystem::rename(fresh, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(fresh, ignored);
    return platform::failure(ec.message());
  }
  return {};
}

std::string executable_name(const std::filesystem::path& executable) {
  // A name that is not Unicode text falls back to the release's own name.
  std::string name = executable.filename().string();
  return name.empty() || !text::is_valid_utf8(name) ? std::string(STAGED_EXECUTABLE_NAME) : name;
}

}  // namespace

platform::Result<> launch_update_script(const platform::AppHandle& app, const std::filesystem::path& install_dir,
                                        const std::filesystem::path& staging_dir,
                                        const std::filesystem::path& executable,
                                        const std::filesystem::path& temp_dir) {
  UpdateScriptValues values;
  values.exe = executable_name(executable);
  values.pid = platform::current_process_id();
  values.install = install_dir.string();
  values.staging = staging_dir.string();

#ifdef _WIN32
  std::filesystem::path script = temp_dir / std::string(WINDOWS_SCRIPT_NAME);
  std::string text = windows_update_script(values);
  std::vector<std::string> command = {"cmd.exe", "/C", script.string()};
#else
  std::filesystem::path script = temp_dir / std::string(POSIX_SCRIPT_NAME);
  std::string text = posix_update_script(values, script.string());
  std::vector<std::string> command = {"/bin/sh", script.string()};
#endif

  if (auto written = write_script(script, text); !written) return written;
  if (auto started = platform::spawn_detached(command); !started) {
    std::error_code ignored;
    std::filesystem::remove(script, ignored);
    return started;
  }
  // Give the script a moment to start before the program goes away.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  app.exit(0);
  return {};
}

}  // namespace update
