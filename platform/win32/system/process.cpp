#include <windows.h>

#include "platform/system.hpp"
#include "support/error_text.hpp"
#include "support/wide_text.hpp"

namespace platform {
namespace {

using GetTempPath2Proc = DWORD(WINAPI*)(DWORD, LPWSTR);

// GetTempPath2W exists from Windows 11 and Server 2022 (and later builds of
// 10); older systems and Wine 8 have only GetTempPathW.
GetTempPath2Proc temp_path2() {
  static const GetTempPath2Proc proc = [] {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<GetTempPath2Proc>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetTempPath2W")))
                  : nullptr;
  }();
  return proc;
}

}  // namespace

std::uint32_t current_process_id() { return GetCurrentProcessId(); }

Result<std::filesystem::path> current_executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return failure("cannot find the running program: " + win32::last_error_text());
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::filesystem::path temp_directory() {
  wchar_t buffer[MAX_PATH + 2];
  DWORD length = 0;
  if (auto proc = temp_path2()) length = proc(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH + 1) length = GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH + 1) return std::filesystem::path(L"C:\\Windows\\Temp");
  return std::filesystem::path(std::wstring(buffer, length));
}

std::optional<std::string> take_environment_variable(const std::string& name) {
  const std::wstring wide_name = win32::to_wide(name);
  DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  if (length >= size) return std::nullopt;  // changed under us
  value.resize(length);
  SetEnvironmentVariableW(wide_name.c_str(), nullptr);
  return win32::to_utf8(value);
}

}  // namespace platform
