#include "update/install.hpp"

#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include "platform/file.hpp"
#include "platform/path_text.hpp"
#include "platform/system.hpp"
#include "update/check_settings.hpp"
#include "update/required_files.hpp"
#include "update/update_script.hpp"

namespace update {
namespace {

constexpr std::chrono::milliseconds kScriptStartPoll{2};

// The script is a new file: a name someone prepared is refused, never reused.
platform::Result<> write_script(const std::filesystem::path& path, const std::string& text) {
  auto out = platform::create_new_file(path);
  if (!out) return std::unexpected(out.error());
  auto written = out->write(text);
  if (written) written = out->close();
  if (!written) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  return written;
}

// The program may go only once the script runs: it claims a folder as its
// first act. A script that has not done so in time is shut out by claiming
// the folder here, and the program stays.
platform::Result<> wait_for_script(const std::filesystem::path& work_dir, std::chrono::milliseconds limit) {
  const std::filesystem::path claim = work_dir / std::string(kScriptClaimName);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::error_code ec;
  while (!std::filesystem::exists(claim, ec)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      if (std::filesystem::create_directory(claim, ec)) {
        return platform::failure("the update script did not start within " + std::to_string(limit.count()) + " ms");
      }
      break;  // it claimed the folder just now
    }
    std::this_thread::sleep_for(kScriptStartPoll);
  }
  return {};
}

std::string executable_name(const std::filesystem::path& executable) {
  // A name that is not Unicode text falls back to the release's own name.
  auto name = platform::path_unicode_text(executable.filename());
  return !name || name->empty() ? std::string(kStagedExecutableName) : *name;
}

}  // namespace

platform::Result<> launch_update_script(const platform::AppHandle& app, const std::filesystem::path& install_dir,
                                        const std::filesystem::path& staging_dir,
                                        const std::filesystem::path& executable,
                                        const std::filesystem::path& work_dir) {
  UpdateScriptValues values;
  values.exe = executable_name(executable);
  values.pid = platform::current_process_id();
  values.install = platform::path_text(install_dir);
  values.staging = platform::path_text(staging_dir);

#ifdef _WIN32
  std::filesystem::path script = work_dir / std::string(kWindowsScriptName);
  std::string text = windows_update_script(values.pid);
  auto start = [&] {
    return platform::run_batch_script_detached(script,
                                               windows_update_environment(values, platform::path_text(work_dir)));
  };
#else
  std::filesystem::path script = work_dir / std::string(kPosixScriptName);
  std::string text = posix_update_script(values, platform::path_text(work_dir));
  auto start = [&] { return platform::spawn_detached({"/bin/sh", platform::path_text(script)}); };
#endif

  if (auto written = write_script(script, text); !written) return written;
  if (auto started = start(); !started) {
    std::error_code ignored;
    std::filesystem::remove(script, ignored);
    return started;
  }
  if (auto running = wait_for_script(work_dir, check_settings(app).script_start_limit); !running) return running;
  app.exit(0);
  return {};
}

}  // namespace update
