#include <windows.h>
#include <bcrypt.h>

#include <string>

#include "platform/file.hpp"
#include "platform/path_text.hpp"
#include "support/error_text.hpp"
#include "support/wide_text.hpp"

namespace platform {
namespace {

constexpr int kAttempts = 100;
constexpr wchar_t kAlphabet[] = L"abcdefghijklmnopqrstuvwxyz0123456789";

Result<std::wstring> random_suffix() {
  unsigned char bytes[12];
  const NTSTATUS status = BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (!BCRYPT_SUCCESS(status)) return failure("no random numbers from the system (NTSTATUS " + std::to_string(status) + ")");
  std::wstring suffix;
  for (unsigned char b : bytes) suffix += kAlphabet[b % (std::size(kAlphabet) - 1)];
  return suffix;
}

}  // namespace

// The user's temp folder is the user's own on Windows; the new folder
// inherits its access. CreateDirectoryW never reuses an existing entry.
Result<std::filesystem::path> create_private_folder(const std::filesystem::path& parent, std::string_view prefix) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    auto suffix = random_suffix();
    if (!suffix) return std::unexpected(suffix.error());
    std::filesystem::path folder = parent / (win32::to_wide(prefix) + *suffix);
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    const DWORD err = GetLastError();
    if (err != ERROR_ALREADY_EXISTS) {
      return failure("cannot create a private folder in '" + path_text(parent) + "': " + win32::os_error_text(err));
    }
  }
  return failure("cannot create a private folder in '" + path_text(parent) + "': every name tried exists");
}

}  // namespace platform
