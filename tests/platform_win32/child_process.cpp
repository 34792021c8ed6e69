#include "child_process.hpp"

#include <utility>

#include "system/command_line.hpp"

namespace win32_test {

int other_window_role(const std::vector<std::wstring>& args);
int hold_instance_role(const std::vector<std::wstring>& args);
int dpi_window_role(const std::vector<std::wstring>& args);
int dpi_tray_role(const std::vector<std::wstring>& args);

ChildProcess ChildProcess::start(const std::wstring& role, const std::vector<std::wstring>& args) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::vector<std::wstring> argv{self, L"--child", role};
  argv.insert(argv.end(), args.begin(), args.end());
  std::wstring line = platform::win32::command_line(argv);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ChildProcess child;
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    CloseHandle(info.hThread);
    child.process_ = info.hProcess;
    child.pid_ = info.dwProcessId;
  }
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : process_(std::exchange(other.process_, nullptr)), pid_(other.pid_) {}

ChildProcess::~ChildProcess() {
  if (!process_) return;
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 99);
  CloseHandle(process_);
}

DWORD ChildProcess::wait(DWORD millis) {
  if (!process_ || WaitForSingleObject(process_, millis) != WAIT_OBJECT_0) return STILL_ACTIVE;
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process_, &code);
  return code;
}

int run_child_role(int argc, wchar_t** argv) {
  if (argc < 3 || std::wstring(argv[1]) != L"--child") return -1;
  const std::wstring role = argv[2];
  std::vector<std::wstring> args(argv + 3, argv + argc);
  if (role == L"other-window") return other_window_role(args);
  if (role == L"hold-instance") return hold_instance_role(args);
  if (role == L"dpi-window") return dpi_window_role(args);
  if (role == L"dpi-tray") return dpi_tray_role(args);
  return 2;
}

}  // namespace win32_test
