#include <windows.h>

#include <atomic>
#include <string>

#include "platform/file.hpp"
#include "support/error_text.hpp"

namespace platform {
namespace {

std::atomic<unsigned> temp_counter{0};

std::unexpected<Error> os_error(DWORD code) { return failure(win32::os_error_text(code)); }

}  // namespace

// The new bytes go to a fresh file beside the target (CREATE_NEW never
// reuses a leftover), are flushed, and MoveFileExW puts that file in the
// target's place in one step.
Result<> replace_file(const std::filesystem::path& path, std::string_view bytes) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return os_error(ERROR_DIRECTORY);
    if (attributes & FILE_ATTRIBUTE_READONLY) return os_error(ERROR_ACCESS_DENIED);
  } else if (DWORD err = GetLastError(); err != ERROR_FILE_NOT_FOUND) {
    return os_error(err);
  }

  HANDLE file = INVALID_HANDLE_VALUE;
  std::filesystem::path temp;
  for (int attempt = 0; file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = path;
    temp += L"." + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(temp_counter++) + L".tmp";
    file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD err = GetLastError();
      if (err != ERROR_FILE_EXISTS || attempt >= 100) return os_error(err);
    }
  }

  DWORD err = 0;
  while (!err && !bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
      err = GetLastError();
    } else {
      bytes.remove_prefix(written);
    }
  }
  if (!err && !FlushFileBuffers(file)) err = GetLastError();
  if (!CloseHandle(file) && !err) err = GetLastError();
  if (!err && !MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    err = GetLastError();
  }
  if (err) {
    DeleteFileW(temp.c_str());
    return os_error(err);
  }
  return {};
}

}  // namespace platform
