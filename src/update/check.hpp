#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/app.hpp"
#include "platform/result.hpp"
#include "update/manifest.hpp"

namespace update {

// The largest manifest read; a longer answer fails the check with
// "answer body is larger than 1048576 bytes".
inline constexpr std::size_t kManifestSizeLimit = 1 << 20;

// True while a check runs; at most one runs at a time.
extern std::atomic<bool> check_in_progress;

// Start a check on a detached worker thread and return at once. The
// start-up check waits 3 seconds first and only logs failures; the manual
// check also shows them in a dialog. A build without self-update starts no
// start-up check.
void spawn_startup_check(const platform::AppHandle& app);
void spawn_manual_check(const platform::AppHandle& app);

// The body of an update worker: runs `work` and reports its failure (the
// stderr line, and for a manual check the "Update check failed" dialog).
// An exception ends the same way, so a worker never ends the program.
void run_check_worker(const std::function<platform::Result<>()>& work, bool manual) noexcept;

// What a manual check says in a build whose updates come from the
// system's package manager.
inline constexpr const char kPackageManagedText[] =
    "This copy of Nuvra Parlora is updated by your system's package manager.";

// One guarded check: says so (manual only) and succeeds at once when
// another one is running. In a build without self-update it does nothing
// but tell a manual check where updates come from.
platform::Result<> check(const platform::AppHandle& app, bool manual);

// The check itself: manifest, question, download, verification, staging,
// installation. Success also covers "nothing newer" and "declined".
platform::Result<> check_inner(const platform::AppHandle& app, bool manual);

// The question put to the user when `manifest` offers a newer version.
std::string confirmation_text(std::string_view running_version, const Manifest& manifest);

}  // namespace update
