#include <windows.h>

#include <atomic>
#include <string>

#include "platform/file.hpp"
#include "platform/path_text.hpp"
#include "support/error_text.hpp"

namespace platform {
namespace {

std::atomic<unsigned> probe_counter{0};

}  // namespace

// A folder's access rules are too involved to predict (inherited entries,
// groups, virtualisation): a file made and deleted again says it for sure.
Result<> check_can_replace(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.parent_path();
  std::filesystem::path probe = folder / (L".nuvra-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                          std::to_wstring(probe_counter++));
  HANDLE handle = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return failure("cannot create files in '" + path_text(folder) + "': " + win32::last_error_text());
  }
  CloseHandle(handle);
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    return failure("'" + path_text(file) + "' is read-only: " + win32::os_error_text(ERROR_ACCESS_DENIED));
  }
  return {};
}

}  // namespace platform
