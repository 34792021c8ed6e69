#include "error_text.hpp"

#include <windows.h>

#include <cstdio>

#include "wide_text.hpp"

namespace platform::win32 {
namespace {

std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer ? buffer : L"", length);
  if (buffer) LocalFree(buffer);
  // The system's texts end in a full stop and a line break.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  return to_utf8(text);
}

}  // namespace

std::string os_error_text(std::uint32_t code) {
  std::string text = system_message(code);
  if (text.empty()) text = "unknown error";
  return text + " (os error " + std::to_string(code) + ")";
}

std::string last_error_text() { return os_error_text(GetLastError()); }

std::string hresult_text(long hresult) {
  char number[16];
  std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(hresult));
  std::string text = system_message(static_cast<DWORD>(hresult));
  return text.empty() ? "HRESULT " + std::string(number) : text + " (HRESULT " + number + ")";
}

}  // namespace platform::win32
