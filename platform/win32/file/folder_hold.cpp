#include <windows.h>

#include <string>
#include <system_error>

#include "platform/file.hpp"
#include "platform/path_text.hpp"
#include "support/error_text.hpp"
#include "support/wide_text.hpp"

namespace platform {
namespace {

constexpr std::size_t kRandomPart = 12;  // as private_folder.cpp makes it

// Opening a folder needs FILE_FLAG_BACKUP_SEMANTICS; the handle is not inherited.
HANDLE open_folder(const std::filesystem::path& folder, DWORD access, DWORD share) {
  return CreateFileW(folder.c_str(), access, share, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The random part create_private_folder adds: kRandomPart characters of
// its alphabet.
bool made_with_prefix(const std::wstring& name, const std::wstring& prefix) {
  if (name.size() != prefix.size() + kRandomPart || !name.starts_with(prefix)) return false;
  for (wchar_t c : name.substr(prefix.size())) {
    if (!((c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9'))) return false;
  }
  return true;
}

}  // namespace

FolderHold::FolderHold(FolderHold&& other) noexcept : native_(other.native_) { other.native_ = kClosed; }

FolderHold& FolderHold::operator=(FolderHold&& other) noexcept {
  if (this != &other) {
    if (native_ != kClosed) CloseHandle(reinterpret_cast<HANDLE>(native_));
    native_ = other.native_;
    other.native_ = kClosed;
  }
  return *this;
}

FolderHold::~FolderHold() {
  if (native_ != kClosed) CloseHandle(reinterpret_cast<HANDLE>(native_));
}

// Holders share reading and writing but not deletion, so no one can open
// the folder for deletion while a hold lasts.
Result<FolderHold> hold_folder(const std::filesystem::path& folder) {
  HANDLE h = open_folder(folder, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (h == INVALID_HANDLE_VALUE) return failure("cannot hold '" + path_text(folder) + "': " + win32::last_error_text());
  return FolderHold(reinterpret_cast<std::intptr_t>(h));
}

std::vector<std::filesystem::path> remove_unheld_private_folders(const std::filesystem::path& parent,
                                                                 std::string_view prefix) {
  std::vector<std::filesystem::path> removed;
  const std::wstring wide_prefix = win32::to_wide(prefix);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path folder = it->path();
    if (!made_with_prefix(folder.filename().native(), wide_prefix)) continue;
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      continue;
    }
    // Fails with a sharing violation while any hold lasts.
    HANDLE probe = open_folder(folder, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (probe == INVALID_HANDLE_VALUE) continue;
    CloseHandle(probe);
    std::error_code removal;
    std::filesystem::remove_all(folder, removal);
    if (!removal) removed.push_back(folder);
  }
  return removed;
}

}  // namespace platform
