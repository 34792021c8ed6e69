#pragma once
// The test program started again as a helper process with a role, for the
// tests that need a second process (another instance, another program's
// window).
#include <windows.h>

#include <string>
#include <vector>

namespace win32_test {

class ChildProcess {
 public:
  // Starts this test program with "--child <role> <args...>".
  static ChildProcess start(const std::wstring& role, const std::vector<std::wstring>& args = {});
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ~ChildProcess();  // ends a child that is still running
  bool started() const { return process_ != nullptr; }
  DWORD pid() const { return pid_; }
  // The exit code, or STILL_ACTIVE when it did not end within the deadline.
  DWORD wait(DWORD millis = 20000);

 private:
  ChildProcess() = default;
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};

// Runs a child role when the command line asks for one; -1 otherwise.
int run_child_role(int argc, wchar_t** argv);

}  // namespace win32_test
