#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <nuvra/build_config.hpp>

#include "platform/app.hpp"
#include "update/signature.hpp"

namespace update {

// Where a check looks and what it compares against. The program uses the
// build's values; a test registers its own record with the app's state
// registry before a check starts.
struct CheckSettings {
  std::string manifest_url = nuvra::build::kUpdateManifestUrl;
  std::string running_version = nuvra::build::kVersion;
  std::string public_key = std::string(kUpdatePublicKey);
  // Unset: the running executable and the system's temp directory (in
  // which each check makes a private folder of its own).
  std::optional<std::filesystem::path> executable_path;
  std::optional<std::filesystem::path> temp_dir;
  std::chrono::milliseconds startup_delay{3000};
  // How long the program waits for the installer script to say it runs.
  std::chrono::milliseconds script_start_limit{10000};
  // False in a build for a distribution package, which updates it.
  bool self_update = nuvra::build::kSelfUpdate;
};

// The record registered with `app`, or the build's values.
CheckSettings check_settings(const platform::AppHandle& app);

}  // namespace update
