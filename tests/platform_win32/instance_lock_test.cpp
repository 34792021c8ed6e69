#include <windows.h>

#include <gtest/gtest.h>

#include <optional>

#include "child_process.hpp"
#include "platform/system.hpp"
#include "support/wide_text.hpp"
#include "web_window_class.hpp"
#include "win32_test_support.hpp"

namespace win32_test {

// Owns a hidden window with the given title until the window is closed:
// "ours" holds the instance lock and uses the program's window class, as a
// first instance hidden to the tray does; "foreign" is another program
// whose window carries the same title.
int hold_instance_role(const std::vector<std::wstring>& args) {
  if (args.size() != 3) return 2;
  const bool ours = args[2] == L"ours";
  std::optional<platform::InstanceLock> lock;
  if (ours) {
    lock.emplace(platform::InstanceLock::acquire(platform::win32::to_utf8(args[0])));
    if (lock->outcome() != platform::InstanceLock::Outcome::Acquired) return 3;
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = platform::win32::kWebWindowClass;
    if (!RegisterClassExW(&cls)) return 5;
  }
  HWND window = CreateWindowExW(0, ours ? platform::win32::kWebWindowClass : L"STATIC", args[1].c_str(),
                                WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr),
                                nullptr);
  if (!window) return 4;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.hwnd == window && message.message == WM_CLOSE) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

}  // namespace win32_test

namespace {

using platform::InstanceLock;
using win32_test::ChildProcess;

std::wstring unique(const wchar_t* stem) { return stem + std::to_wstring(GetCurrentProcessId()); }

HWND wait_for_window(const wchar_t* cls, const std::wstring& title) {
  HWND window = nullptr;
  win32_test::wait_until([&] { return (window = FindWindowW(cls, title.c_str())) != nullptr; });
  return window;
}

// Another program's window with the same title, made before ours, is left
// alone; ours is restored.
TEST(InstanceLock, SecondProcessFindsTheFirstAndRestoresItsHiddenWindowNotAnotherProgramsOfTheSameTitle) {
  const std::wstring name = L"Local\\" + unique(L"NuvraLockTest");
  const std::wstring title = unique(L"Nuvra Lock Test ");
  auto foreign = ChildProcess::start(L"hold-instance", {L"-", title, L"foreign"});
  ASSERT_TRUE(foreign.started());
  HWND other = wait_for_window(L"STATIC", title);
  ASSERT_TRUE(other);
  auto first = ChildProcess::start(L"hold-instance", {name, title, L"ours"});
  ASSERT_TRUE(first.started());
  HWND window = wait_for_window(platform::win32::kWebWindowClass, title);
  ASSERT_TRUE(window);
  ASSERT_FALSE(IsWindowVisible(window));

  auto second = InstanceLock::acquire(platform::win32::to_utf8(name));
  EXPECT_EQ(second.outcome(), InstanceLock::Outcome::AlreadyRunning);
  EXPECT_TRUE(platform::restore_window_by_title(platform::win32::to_utf8(name), platform::win32::to_utf8(title)));
  EXPECT_TRUE(win32_test::wait_until([&] { return IsWindowVisible(window) && !IsIconic(window); }));
  EXPECT_FALSE(IsWindowVisible(other));

  PostMessageW(window, WM_CLOSE, 0, 0);
  PostMessageW(other, WM_CLOSE, 0, 0);
  EXPECT_EQ(first.wait(), 0u);
  EXPECT_EQ(foreign.wait(), 0u);
  // The system let go of the mutex with the process.
  EXPECT_EQ(InstanceLock::acquire(platform::win32::to_utf8(name)).outcome(), InstanceLock::Outcome::Acquired);
}

TEST(InstanceLock, NoWindowWithTheTitleIsReported) {
  EXPECT_FALSE(platform::restore_window_by_title("Local\\none", platform::win32::to_utf8(unique(L"no such title "))));
}

TEST(InstanceLock, ALockHeldInThisProcessCountsToo) {
  const std::string name = "Local\\" + platform::win32::to_utf8(unique(L"NuvraSameProcess"));
  auto first = InstanceLock::acquire(name);
  ASSERT_EQ(first.outcome(), InstanceLock::Outcome::Acquired);
  EXPECT_EQ(InstanceLock::acquire(name).outcome(), InstanceLock::Outcome::AlreadyRunning);
}

}  // namespace
