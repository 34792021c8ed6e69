#include <windows.h>

#include <vector>

#include "platform/system.hpp"
#include "support/error_text.hpp"
#include "support/wide_text.hpp"
#include "system/command_line.hpp"

namespace platform {

// CREATE_NO_WINDOW: a console program gets no console window. No handle is
// inherited: a program that outlives us must not keep our files, sockets or
// pipes open (a held socket keeps its port, a held pipe its reader waiting).
Result<> spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return failure("no program to start");
  std::vector<std::wstring> wide;
  for (const auto& arg : argv) wide.push_back(win32::to_wide(arg));
  std::wstring line = win32::command_line(wide);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process)) {
    return failure("cannot start '" + argv.front() + "': " + win32::last_error_text());
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

}  // namespace platform
