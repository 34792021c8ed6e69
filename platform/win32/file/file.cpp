#include <windows.h>

#include <utility>

#include "platform/file.hpp"
#include "support/error_text.hpp"

namespace platform {
namespace {

HANDLE handle_of(NativeHandle native) { return reinterpret_cast<HANDLE>(native.value()); }

std::unexpected<Error> last_error() { return failure(win32::last_error_text()); }

}  // namespace

Result<> File::write(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(handle_of(native_), bytes.data(), chunk, &written, nullptr)) return last_error();
    bytes.remove_prefix(written);
  }
  return {};
}

Result<std::size_t> File::read(void* buffer, std::size_t size) {
  DWORD got = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!ReadFile(handle_of(native_), buffer, chunk, &got, nullptr)) return last_error();
  return got;
}

Result<> File::close() {
  if (!native_.open()) return {};
  if (!CloseHandle(handle_of(native_.release()))) return last_error();
  return {};
}

// CREATE_NEW fails on any existing name, a link or junction included
// (FILE_FLAG_OPEN_REPARSE_POINT: a link is never followed to its target).
// The handle is not inherited: no security attributes.
Result<File> create_new_file(const std::filesystem::path& path) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  return File(NativeHandle::of(handle));
}

Result<File> open_file_for_reading(const std::filesystem::path& path) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  return File(NativeHandle::of(handle));
}

}  // namespace platform
