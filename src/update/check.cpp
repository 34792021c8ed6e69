#include "update/check.hpp"

#include <chrono>
#include <functional>
#include <iostream>
#include <system_error>
#include <thread>

#include "dialogs/message.hpp"
#include "net/http_client.hpp"
#include "platform/dialog.hpp"
#include "platform/file.hpp"
#include "platform/path_text.hpp"
#include "platform/system.hpp"
#include "text/dialog_text.hpp"
#include "text/one_line.hpp"
#include "text/trim.hpp"
#include "update/archive_name.hpp"
#include "update/archive_size_limit.hpp"
#include "update/check_settings.hpp"
#include "update/download.hpp"
#include "update/exception_text.hpp"
#include "update/install.hpp"
#include "update/manifest_reader.hpp"
#include "update/manifest_validation.hpp"
#include "update/progress.hpp"
#include "update/sha256.hpp"
#include "update/signature.hpp"
#include "update/signed_payload.hpp"
#include "update/staged_files.hpp"
#include "update/version.hpp"
#include "update/zip_extract.hpp"

namespace update {

std::atomic<bool> check_in_progress{false};

namespace {

constexpr std::chrono::seconds kManifestTimeLimit{15};

void report_failure(const std::string& message, bool manual) noexcept {
  try {
    std::cerr << "update check failed: " + text::one_line(message) + '\n';
    if (manual) dialogs::show_error("Update check failed", message);
  } catch (...) {
    std::cerr << "update check failed: the failure could not be shown: " << current_exception_text() << '\n';
  }
}

// A worker that cannot be started means no check this time; say so on stderr.
void start_worker(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
  } catch (...) {
    std::cerr << "update check failed: could not start the update worker: " << current_exception_text() << '\n';
  }
}

// The check's private temp folder, removed again unless the installer
// script took it over.
class WorkFolder {
 public:
  WorkFolder(std::filesystem::path path, platform::FolderHold hold) : path_(std::move(path)), hold_(std::move(hold)) {}
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  ~WorkFolder() {
    if (path_.empty()) return;
    try {
      std::error_code ignored;
      std::filesystem::remove_all(path_, ignored);
    } catch (...) {
      // Out of memory while cleaning up: a folder only this user can reach stays behind.
    }
  }
  const std::filesystem::path& path() const { return path_; }
  void hand_over() { path_.clear(); }

 private:
  std::filesystem::path path_;
  // Keeps a check in another run of the program from taking the folder for
  // a leftover while it is in use.
  platform::FolderHold hold_;
};

constexpr std::string_view kWorkFolderPrefix = "nuvra-update-";

// The staging folder of an update that did not go through: nothing in it
// will be installed, and it may fill the install folder's disk.
void remove_staging(const std::filesystem::path& staging) noexcept {
  try {
    std::error_code ignored;
    std::filesystem::remove_all(staging, ignored);
  } catch (...) {
    // Out of memory while cleaning up: the next check removes it.
  }
}

platform::Result<std::filesystem::path> executable_path(const CheckSettings& settings) {
  if (settings.executable_path) return *settings.executable_path;
  return platform::current_executable_path();
}

}  // namespace

std::string confirmation_text(std::string_view running_version, const Manifest& manifest) {
  std::string_view notes = text::trim(manifest.notes);
  std::string notes_block = notes.empty() ? std::string() : "\n\n" + text::cut_for_dialog(notes);
  return "A new version of Nuvra Parlora is available.\n"
         "\n"
         "Current: " + std::string(running_version) + "\n"
         "Latest: " + text::cut_for_dialog(manifest.version) + notes_block + "\n"
         "\n"
         "Download and install the update now?";
}

namespace {

// Everything after the user's "Yes": download, verification, staging and
// installation. Success means the program is on its way out.
platform::Result<> install_accepted(const platform::AppHandle& app, const Manifest& manifest, const std::filesystem::path& executable,
                                    const std::filesystem::path& temp_dir) {
  using platform::failure;
  const std::filesystem::path install_dir = executable.parent_path();
  show_progress(app, 0, "Downloading update\u2026");
  // The shared temp folder is not the user's own: everything goes into a
  // fresh folder only this user can reach.
  auto private_dir = platform::create_private_folder(temp_dir, kWorkFolderPrefix);
  if (!private_dir) return std::unexpected(private_dir.error());
  auto hold = platform::hold_folder(*private_dir);
  if (!hold) {
    std::error_code ignored;
    std::filesystem::remove_all(*private_dir, ignored);
    return std::unexpected(hold.error());
  }
  WorkFolder work(*private_dir, std::move(*hold));
  std::filesystem::path archive = work.path() / archive_file_name(manifest.version);
  auto downloaded = download_archive(
      manifest.url, archive,
      [&](unsigned percent) { show_progress(app, percent, "Downloading update\u2026 " + std::to_string(percent) + "%"); },
      archive_size_limit(manifest.files));
  if (!downloaded) return downloaded;

  show_progress(app, 100, "Verifying update\u2026");
  auto actual = sha256_hex(archive);
  if (!actual) return std::unexpected(actual.error());
  if (*actual != manifest.sha256) {
    std::error_code ignored;
    std::filesystem::remove(archive, ignored);
    return failure("SHA-256 mismatch: expected " + manifest.sha256 + ", got " + *actual);
  }

  std::filesystem::path staging = install_dir / ".update-staging";
  auto staged = [&]() -> platform::Result<> {
    std::error_code ignored;
    std::filesystem::remove_all(staging, ignored);
    std::error_code ec;
    std::filesystem::create_directories(staging, ec);
    if (ec) return failure("cannot create '" + platform::path_text(staging) + "': " + ec.message());
    if (auto extracted = extract_zip(archive, staging, manifest.files); !extracted) return extracted;
    if (auto verified = verify_staged_files(staging, manifest.files); !verified) return verified;
    show_progress(app, 100, "Installing update " + manifest.version + "\u2026");
    return launch_update_script(app, install_dir, staging, executable, work.path());
  }();
  if (!staged) {
    remove_staging(staging);
    return staged;
  }
  work.hand_over();
  return {};
}

}  // namespace

platform::Result<> check_inner(const platform::AppHandle& app, bool manual) {
  using platform::failure;
  const CheckSettings settings = check_settings(app);
  const std::filesystem::path temp_dir = settings.temp_dir ? *settings.temp_dir : platform::temp_directory();
  // What an earlier run left when it was killed mid-update.
  platform::remove_unheld_private_folders(temp_dir, kWorkFolderPrefix);

  auto response =
      net::get(settings.manifest_url, kManifestTimeLimit, kManifestSizeLimit, {{"Accept", "application/json"}});
  if (!response) return failure(response.error().message);

  auto received = read_manifest(response->body);
  if (!received) return std::unexpected(received.error());
  if (auto valid = validate_manifest(*received); !valid) return valid;
  if (auto signed_ok = verify_manifest_signature(*received, settings.public_key); !signed_ok) return signed_ok;
  // From here on only what the signature covers: trimmed values, so white
  // space added on the way cannot change the download or a file name.
  const Manifest manifest = signed_values(*received);

  // A part too large to read would count as 0 and the release would never
  // be offered, without a word.
  if (!version_fits(manifest.version)) {
    return failure("update manifest version '" + text::cut_for_dialog(manifest.version) +
                   "' has a number too large to compare");
  }
  if (!is_newer(manifest.version, settings.running_version)) {
    if (manual) {
      dialogs::show_info("No update available", "Nuvra Parlora " + settings.running_version + " is up to date.");
    }
    return {};
  }

  // An update that could not be put in place is not offered: a system-wide
  // install the user cannot change, or a program file that is gone.
  auto executable = executable_path(settings);
  if (!executable) return std::unexpected(executable.error());
  std::filesystem::path install_dir = executable->parent_path();
  if (install_dir.empty()) return failure("cannot determine install directory");
  if (auto replaceable = platform::check_can_replace(*executable); !replaceable) {
    return failure("cannot install updates into '" + platform::path_text(install_dir) + "': " + replaceable.error().message);
  }

  if (!platform::ask_yes_no("Update available", confirmation_text(settings.running_version, manifest))) return {};

  auto installed = install_accepted(app, manifest, *executable, temp_dir);
  if (!installed) {
    // The user said "Yes" and watches the box: it goes, and the reason is
    // shown even for the start-up check (a manual one is shown by its worker).
    hide_progress(app);
    if (!manual) dialogs::show_error("Update check failed", installed.error().message);
  }
  return installed;
}

platform::Result<> check(const platform::AppHandle& app, bool manual) {
  if (!check_settings(app).self_update) {
    if (manual) dialogs::show_info("Update", kPackageManagedText);
    return {};
  }
  bool expected = false;
  if (!check_in_progress.compare_exchange_strong(expected, true)) {
    if (manual) dialogs::show_info("Update", "An update check is already in progress.");
    return {};
  }
  struct ClearFlag {
    ~ClearFlag() { check_in_progress.store(false); }
  } clear_flag;
  return check_inner(app, manual);
}

void run_check_worker(const std::function<platform::Result<>()>& work, bool manual) noexcept {
  try {
    if (auto result = work(); !result) report_failure(result.error().message, manual);
  } catch (...) {
    report_failure(current_exception_text(), manual);
  }
}

void spawn_startup_check(const platform::AppHandle& app) {
  if (!check_settings(app).self_update) return;
  start_worker([app] {
    run_check_worker(
        [&] {
          std::this_thread::sleep_for(check_settings(app).startup_delay);
          return check(app, false);
        },
        false);
  });
}

void spawn_manual_check(const platform::AppHandle& app) {
  start_worker([app] { run_check_worker([&] { return check(app, true); }, true); });
}

}  // namespace update
