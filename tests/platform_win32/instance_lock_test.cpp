#include <windows.h>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "platform/system.hpp"
#include "support/wide_text.hpp"
#include "win32_test_support.hpp"

namespace win32_test {

// Holds the instance lock and owns a hidden window with the given title,
// as a first instance hidden to the tray does, until the window is closed.
int hold_instance_role(const std::vector<std::wstring>& args) {
  if (args.size() != 2) return 2;
  auto lock = platform::InstanceLock::acquire(platform::win32::to_utf8(args[0]));
  if (lock.outcome() != platform::InstanceLock::Outcome::Acquired) return 3;
  HWND window = CreateWindowExW(0, L"STATIC", args[1].c_str(), WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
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

TEST(InstanceLock, SecondProcessFindsTheFirstAndRestoresItsHiddenWindow) {
  const std::wstring name = L"Local\\" + unique(L"NuvraLockTest");
  const std::wstring title = unique(L"Nuvra Lock Test ");
  auto first = ChildProcess::start(L"hold-instance", {name, title});
  ASSERT_TRUE(first.started());
  HWND window = nullptr;
  ASSERT_TRUE(win32_test::wait_until([&] { return (window = FindWindowW(nullptr, title.c_str())) != nullptr; }));
  ASSERT_FALSE(IsWindowVisible(window));

  auto second = InstanceLock::acquire(platform::win32::to_utf8(name));
  EXPECT_EQ(second.outcome(), InstanceLock::Outcome::AlreadyRunning);
  EXPECT_TRUE(platform::restore_window_by_title(platform::win32::to_utf8(name), platform::win32::to_utf8(title)));
  EXPECT_TRUE(win32_test::wait_until([&] { return IsWindowVisible(window) && !IsIconic(window); }));

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(first.wait(), 0u);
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
