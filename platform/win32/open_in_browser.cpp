#include <windows.h>
#include <shellapi.h>

#include "platform/system.hpp"
#include "support/com_apartment.hpp"
#include "support/wide_text.hpp"

namespace platform {

// ShellExecuteW hands the address to the user's default browser and does
// not wait for it. Some handlers are COM objects, so the calling thread
// joins an apartment for the call.
// https://learn.microsoft.com/windows/win32/api/shellapi/nf-shellapi-shellexecutew
Result<> open_in_browser(const std::string& url) {
  if (url.empty()) return failure("no address to open");
  auto apartment = win32::ComApartment::enter();
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", win32::to_wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // Values up to 32 are errors (SE_ERR_* and a few Win32 codes).
  if (result > 32) return {};
  return failure("the browser could not open '" + url + "' (ShellExecuteW error " + std::to_string(result) + ")");
}

}  // namespace platform
