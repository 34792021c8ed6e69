// The built Nuvra_Parlora.exe as a user starts it, under Wine or Windows.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "support/wide_text.hpp"
#include "web_window_class.hpp"
#include "win32_test_support.hpp"

namespace {

// Empty if the variable is not set. Each test asserts on that first, so a wrong setup is named
// instead of showing up as a failed start.
std::wstring program_path() {
  const char* path = std::getenv("NUVRA_WINDOWS_EXE");
  return path ? platform::win32::to_wide(path) : L"";
}

// Starts the program with its output and error stream on one pipe, which finish() reads once the
// process has ended. If the start fails, process stays null, which the tests check. The destructor
// ends a program that still runs.
struct ProgramRun {
  HANDLE process = nullptr;
  DWORD pid = 0;
  HANDLE stderr_read = nullptr;
  std::string error_output;

  explicit ProgramRun(const std::wstring& exe) {
    // Makes both ends of the pipe inheritable; the line after CreatePipe takes that back for the
    // read end, so the child gets only the end it writes to.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE write = nullptr;
    CreatePipe(&stderr_read, &write, &inherit, 0);
    SetHandleInformation(stderr_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = write;
    startup.hStdOutput = write;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    // The quotes keep a path with spaces together as one argument. CreateProcessW may write to the
    // command line, so it needs a buffer of its own.
    std::wstring line = L"\"" + exe + L"\"";
    PROCESS_INFORMATION info{};
    if (CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
      CloseHandle(info.hThread);
      process = info.hProcess;
      pid = info.dwProcessId;
    }
    // The child has its own copy by now. If this one stayed open, the pipe would never report its
    // end and the loop in finish() would wait forever.
    CloseHandle(write);
  }
  ~ProgramRun() {
    if (process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 99);
    if (process) CloseHandle(process);
    if (stderr_read) CloseHandle(stderr_read);
  }
  // Exit code once ended (the error stream read to its end), or STILL_ACTIVE.
  DWORD finish(DWORD millis = 30000) {
    // With 0 this only looks and returns, which suits polling. error_output stays empty until the
    // call that finds the process ended.
    if (WaitForSingleObject(process, millis) != WAIT_OBJECT_0) return STILL_ACTIVE;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(stderr_read, buffer, sizeof buffer, &got, nullptr) && got > 0) error_output.append(buffer, got);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process, &code);
    return code;
  }
};

bool process_alive(DWORD pid) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    // A process started by the program counts as well, so a child left behind is noticed even
    // after the program itself is gone.
    if (entry.th32ProcessID == pid || entry.th32ParentProcessID == pid) found = true;
  }
  CloseHandle(snapshot);
  return found;
}

// Wine has no WebView2 runtime: the main window cannot be made, and the
// user must learn why from a message box, since nobody sees the error stream.
TEST(Program, WithoutTheWebViewRuntimeSaysSoAndEnds) {
  ASSERT_FALSE(program_path().empty()) << "NUVRA_WINDOWS_EXE names the program";
  if (!win32_test::running_under_wine()) GTEST_SKIP() << "a real Windows may have the runtime";
  ProgramRun run(program_path());
  ASSERT_NE(run.process, nullptr);
  HWND box = win32_test::find_message_box(L"Nuvra Parlora");
  ASSERT_NE(box, nullptr) << "no message box";
  // Everything is read from the box before OK is pressed, because the window is gone after that.
  auto seen = win32_test::read_message_box(box);
  const std::string text = platform::win32::to_utf8(seen.text);
  EXPECT_TRUE(text.starts_with("Failed to setup app: ")) << text;
  EXPECT_NE(text.find("WebView2 Runtime is missing"), std::string::npos) << text;
  EXPECT_TRUE(seen.has_icon && seen.has_ok);
  win32_test::press(box, IDOK);

  const DWORD code = run.finish();
  EXPECT_NE(code, STILL_ACTIVE) << "the program did not end";
  EXPECT_NE(code, 0u);
  // The error stream carries the same text as the box, with a line end added.
  EXPECT_EQ(run.error_output, text + "\n");
  EXPECT_TRUE(win32_test::wait_until([&] { return !process_alive(run.pid); }, std::chrono::seconds(10)))
      << "something of the program is still running";
}

// This test plays the first instance: it holds the session mutex and owns a
// hidden window titled like the main window.
TEST(Program, SecondInstanceRestoresTheFirstWindowAndEndsWithZero) {
  ASSERT_FALSE(program_path().empty());
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\NuvraVoiceDesktopSingleton");
  ASSERT_NE(mutex, nullptr);
  // CreateMutexW also succeeds if the mutex exists already; only the last error tells the
  // difference.
  ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "another instance runs already";
  // Another program's window of the same title, made first, stays as it is.
  HWND foreign = CreateWindowExW(0, L"STATIC", L"Nuvra Parlora", WS_OVERLAPPEDWINDOW, 20, 20, 400, 300, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(foreign, nullptr);
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = DefWindowProcW;
  cls.hInstance = GetModuleHandleW(nullptr);
  // The class is what sets this window apart from the foreign one, as both have the same title.
  cls.lpszClassName = platform::win32::kWebWindowClass;
  ASSERT_TRUE(RegisterClassExW(&cls));
  HWND window = CreateWindowExW(0, platform::win32::kWebWindowClass, L"Nuvra Parlora", WS_OVERLAPPEDWINDOW, 20, 20,
                                400, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_FALSE(IsWindowVisible(window));

  ProgramRun second(program_path());
  ASSERT_NE(second.process, nullptr);
  DWORD code = STILL_ACTIVE;
  // Polls with finish(0) instead of one long wait, since this thread owns the window that the
  // second instance is to show.
  ASSERT_TRUE(win32_test::wait_until([&] { return (code = second.finish(0)) != STILL_ACTIVE; }));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(second.error_output, "Nuvra Parlora is already running.\n");
  EXPECT_TRUE(win32_test::wait_until([&] { return IsWindowVisible(window) && !IsIconic(window); }));
  // The title alone must not be enough for the program to pick a window.
  EXPECT_FALSE(IsWindowVisible(foreign));
  DestroyWindow(window);
  DestroyWindow(foreign);
  CloseHandle(mutex);
}

}  // namespace
