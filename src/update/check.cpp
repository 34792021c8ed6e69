#include "update/check.hpp"

#include <chrono>
#include <functional>
#include <iostream>
#include <system_error>
#include <thread>

#include "net/http_client.hpp"
#include "platform/dialog.hpp"
#include "platform/system.hpp"
#include "text/dialog_text.hpp"
#include "text/one_line.hpp"
#include "text/trim.hpp"
#include "update/archive_name.hpp"
#include "update/check_settings.hpp"
#include "update/dialogs.hpp"
#include "update/digest_text.hpp"
#include "update/download.hpp"
#include "update/install.hpp"
#include "update/manifest_reader.hpp"
#include "update/manifest_validation.hpp"
#include "update/progress.hpp"
#include "update/sha256.hpp"
#include "update/signature.hpp"
#include "update/staged_files.hpp"
#include "update/version.hpp"
#include "update/zip_extract.hpp"

namespace update {

std::atomic<bool> CHECK_IN_PROGRESS{false};

namespace {

constexpr std::chrono::seconds MANIFEST_TIME_LIMIT{15};

void report_failure(const platform::Error& error, bool manual) {
  std::cerr << "update check failed: " + text::one_line(error.message) + '\n';
  if (manual) show_error("Update check failed", error.message);
}

// A worker that cannot be started means no check this time; say so on stderr.
void start_worker(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error& e) {
    std::cerr << "update check failed: could not start the update worker: " << e.what() << '\n';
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

platform::Result<> check_inner(const platform::AppHandle& app, bool manual) {
  using platform::failure;
  const CheckSettings settings = check_settings(app);

  auto response =
      net::get(settings.manifest_url, MANIFEST_TIME_LIMIT, MANIFEST_SIZE_LIMIT, {{"Accept", "application/json"}});
  if (!response) return failure(response.error().message);

  auto manifest = read_manifest(response->body);
  if (!manifest) return std::unexpected(manifest.error());
  if (auto valid = validate_manifest(*manifest); !valid) return valid;
  if (auto signed_ok = verify_manifest_signature(*manifest, settings.public_key); !signed_ok) return signed_ok;

  if (!is_newer(manifest->version, settings.running_version)) {
    if (manual) {
      show_info("No update available", "Nuvra Parlora " + settings.running_version + " is up to date.");
    }
    return {};
  }

  if (!platform::ask_yes_no("Update available", confirmation_text(settings.running_version, *manifest))) return {};

  show_progress(app, 0, "Downloading update\u2026");
  std::filesystem::path temp_dir = settings.temp_dir ? *settings.temp_dir : platform::temp_directory();
  std::filesystem::path archive = temp_dir / archive_file_name(manifest->version);
  auto downloaded = download_archive(manifest->url, archive, [&](unsigned percent) {
    show_progress(app, percent, "Downloading update\u2026 " + std::to_string(percent) + "%");
  });
  if (!downloaded) return downloaded;

  show_progress(app, 100, "Verifying update\u2026");
  auto actual = sha256_hex(archive);
  if (!actual) return std::unexpected(actual.error());
  std::string expected = normalized_digest(manifest->sha256);
  if (*actual != expected) {
    std::error_code ignored;
    std::filesystem::remove(archive, ignored);
    return failure("SHA-256 mismatch: expected " + expected + ", got " + *actual);
  }

  auto executable = executable_path(settings);
  if (!executable) return std::unexpected(executable.error());
  std::filesystem::path install_dir = executable->parent_path();
  if (install_dir.empty()) return failure("cannot determine install directory");
  std::filesystem::path staging = install_dir / ".update-staging";
  {
    std::error_code ignored;
    std::filesystem::remove_all(staging, ignored);
    std::error_code ec;
    std::filesystem::create_directories(staging, ec);
    if (ec) return failure(ec.message());
  }

  if (auto extracted = extract_zip(archive, staging, manifest->files); !extracted) return extracted;
  if (auto verified = verify_staged_files(staging, manifest->files); !verified) return verified;

  show_progress(app, 100, "Installing update " + manifest->version + "\u2026");
  return launch_update_script(app, install_dir, staging, *executable, temp_dir);
}

platform::Result<> check(const platform::AppHandle& app, bool manual) {
  bool expected = false;
  if (!CHECK_IN_PROGRESS.compare_exchange_strong(expected, true)) {
    if (manual) show_info("Update", "An update check is already in progress.");
    return {};
  }
  struct ClearFlag {
    ~ClearFlag() { CHECK_IN_PROGRESS.store(false); }
  } clear_flag;
  return check_inner(app, manual);
}

void spawn_startup_check(const platform::AppHandle& app) {
  start_worker([app] {
    std::this_thread::sleep_for(check_settings(app).startup_delay);
    if (auto result = check(app, false); !result) report_failure(result.error(), false);
  });
}

void spawn_manual_check(const platform::AppHandle& app) {
  start_worker([app] {
    if (auto result = check(app, true); !result) report_failure(result.error(), true);
  });
}

}  // namespace update
