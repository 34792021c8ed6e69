// The low-level hooks fed by SendInput. Under Wine the hooks see only input
// to Wine's own windows, so "another program" here is a second Wine process.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "platform/input.hpp"
#include "support/wide_text.hpp"
#include "win32_test_support.hpp"

namespace in = platform::input;

namespace win32_test {

// A window of another process that counts the side buttons and keys it
// receives and shows the counts in its title.
int other_window_role(const std::vector<std::wstring>&) {
  static int counts[3] = {};  // XBUTTON1, XBUTTON2, keys
  WNDCLASSW cls{};
  cls.lpszClassName = L"NuvraOtherWindow";
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
    bool counted = false;
    if (message == WM_XBUTTONDOWN || message == WM_XBUTTONUP) {
      ++counts[HIWORD(wparam) == XBUTTON1 ? 0 : 1];
      counted = true;
    } else if (message == WM_KEYDOWN || message == WM_KEYUP) {
      ++counts[2];
      counted = true;
    } else if (message == WM_DESTROY) {
      PostQuitMessage(0);
    }
    if (counted) {
      std::wstring title = L"x1=" + std::to_wstring(counts[0]) + L" x2=" + std::to_wstring(counts[1]) +
                           L" keys=" + std::to_wstring(counts[2]);
      SetWindowTextW(hwnd, title.c_str());
      return message == WM_XBUTTONDOWN || message == WM_XBUTTONUP ? TRUE : 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  };
  RegisterClassW(&cls);
  HWND window = CreateWindowExW(WS_EX_TOPMOST, cls.lpszClassName, L"x1=0 x2=0 keys=0", WS_POPUP | WS_VISIBLE, 100,
                                100, 300, 200, nullptr, nullptr, cls.hInstance, nullptr);
  if (!window) return 4;
  SetForegroundWindow(window);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

}  // namespace win32_test

namespace {

using namespace std::chrono_literals;

struct Seen {
  bool mouse;
  std::uintptr_t wparam;
  std::uint32_t data;
  bool swallowed;
};
std::mutex seen_mutex;
std::vector<Seen> seen;

std::vector<Seen> seen_now() {
  std::lock_guard lock(seen_mutex);
  return seen;
}

// The suppression rule in small: side button 1 is swallowed unless a window
// of this process is in front.
in::HookResult mouse_proc(int code, std::uintptr_t wparam, const in::MouseHookData& data) {
  if (code != in::kHcAction || (wparam != in::kWmXButtonDown && wparam != in::kWmXButtonUp)) {
    return in::HookResult::PassOn;
  }
  auto front = in::foreground_window_process();
  bool swallow = (data.mouse_data >> 16) == 1 && (!front || *front != GetCurrentProcessId());
  std::lock_guard lock(seen_mutex);
  seen.push_back({true, wparam, data.mouse_data >> 16, swallow});
  return swallow ? in::HookResult::Swallow : in::HookResult::PassOn;
}

in::HookResult keyboard_proc(int code, std::uintptr_t wparam, const in::KeyboardHookData& data) {
  if (code == in::kHcAction && (wparam == in::kWmKeyDown || wparam == in::kWmKeyUp)) {
    std::lock_guard lock(seen_mutex);
    seen.push_back({false, wparam, data.vk_code, false});
  }
  return in::HookResult::PassOn;
}

void send_side_button(int button) {
  INPUT input[2] = {};
  for (int i = 0; i < 2; ++i) {
    input[i].type = INPUT_MOUSE;
    input[i].mi.mouseData = button;
    input[i].mi.dwFlags = i == 0 ? MOUSEEVENTF_XDOWN : MOUSEEVENTF_XUP;
  }
  ASSERT_EQ(SendInput(2, input, sizeof(INPUT)), 2u);
}

void send_key(WORD vk) {
  INPUT input[2] = {};
  for (int i = 0; i < 2; ++i) {
    input[i].type = INPUT_KEYBOARD;
    input[i].ki.wVk = vk;
    input[i].ki.dwFlags = i == 0 ? 0 : KEYEVENTF_KEYUP;
  }
  ASSERT_EQ(SendInput(2, input, sizeof(INPUT)), 2u);
}

void point_at(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

class HookThread {
 public:
  HookThread() {
    thread_ = std::thread([this] {
      id_ = GetCurrentThreadId();
      mouse_ok_ = static_cast<bool>(in::install_mouse_hook(mouse_proc));
      keyboard_ok_ = static_cast<bool>(in::install_keyboard_hook(keyboard_proc));
      ready_ = true;
      while (in::wait_message() > 0) {
      }
      in::uninstall_hooks();
    });
    win32_test::wait_until([this] { return ready_.load(); });
  }
  ~HookThread() {
    // The wait ends on a quit message, as the hook thread's contract says.
    while (!PostThreadMessageW(id_, WM_QUIT, 0, 0)) Sleep(1);
    thread_.join();
  }
  bool installed() const { return mouse_ok_ && keyboard_ok_; }

 private:
  std::thread thread_;
  std::atomic<DWORD> id_{0};
  std::atomic<bool> ready_{false}, mouse_ok_{false}, keyboard_ok_{false};
};

struct OwnWindow {
  static inline std::atomic<int> side_buttons{0}, keys{0};
  HWND hwnd = nullptr;
  OwnWindow() {
    WNDCLASSW cls{};
    cls.lpszClassName = L"NuvraOwnWindow";
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == WM_XBUTTONDOWN || m == WM_XBUTTONUP) {
        ++side_buttons;
        return TRUE;
      }
      if (m == WM_KEYDOWN || m == WM_KEYUP) ++keys;
      return DefWindowProcW(h, m, w, l);
    };
    RegisterClassW(&cls);
    hwnd = CreateWindowExW(WS_EX_TOPMOST, cls.lpszClassName, L"own", WS_POPUP | WS_VISIBLE, 150, 150, 300, 200,
                           nullptr, nullptr, cls.hInstance, nullptr);
  }
  ~OwnWindow() { DestroyWindow(hwnd); }
};

TEST(LowLevelHooks, SideButtonSwallowedOverAnotherProgramAndNeverReachesOurs) {
  {
    std::lock_guard lock(seen_mutex);
    seen.clear();
  }
  HookThread hooks;
  ASSERT_TRUE(hooks.installed());

  auto other = win32_test::ChildProcess::start(L"other-window");
  HWND other_window = nullptr;
  ASSERT_TRUE(win32_test::wait_until([&] {
    other_window = FindWindowW(L"NuvraOtherWindow", nullptr);
    return other_window && in::foreground_window_process() == other.pid();
  })) << "the other program's window never came to the front";
  point_at(other_window);
  send_side_button(XBUTTON1);
  // Side button 2 is not ours: once it has arrived, a side button 1 that
  // had not been swallowed would have arrived before it.
  send_side_button(XBUTTON2);
  ASSERT_TRUE(win32_test::wait_until([&] { return win32_test::window_text(other_window).find(L"x2=2") != std::wstring::npos; }))
      << platform::win32::to_utf8(win32_test::window_text(other_window));
  EXPECT_EQ(win32_test::window_text(other_window), L"x1=0 x2=2 keys=0");
  auto events = seen_now();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_TRUE(events[0].mouse && events[0].wparam == in::kWmXButtonDown && events[0].data == 1 && events[0].swallowed);
  EXPECT_TRUE(events[1].wparam == in::kWmXButtonUp && events[1].data == 1 && events[1].swallowed);
  EXPECT_TRUE(events[2].data == 2 && !events[2].swallowed);

  OwnWindow own;
  ASSERT_NE(own.hwnd, nullptr);
  SetForegroundWindow(own.hwnd);
  ASSERT_TRUE(win32_test::wait_until([&] { return in::foreground_window_process() == GetCurrentProcessId(); }));
  point_at(own.hwnd);
  const int side_before = OwnWindow::side_buttons, keys_before = OwnWindow::keys;
  send_side_button(XBUTTON1);
  // The procedure hears it and passes it on, yet our window, where a web
  // view would go Back, never gets it; the key behind it shows that its
  // input has arrived.
  send_key(VK_F8);
  ASSERT_TRUE(win32_test::wait_until([&] { return OwnWindow::keys == keys_before + 2; }));
  EXPECT_EQ(OwnWindow::side_buttons, side_before);
  events = seen_now();
  ASSERT_EQ(events.size(), 8u);
  EXPECT_TRUE(events[4].data == 1 && !events[4].swallowed && !events[5].swallowed);

  PostMessageW(other_window, WM_CLOSE, 0, 0);
  EXPECT_EQ(other.wait(), 0u);
}

TEST(LowLevelHooks, KeysReachTheHookAndStillReachTheWindow) {
  {
    std::lock_guard lock(seen_mutex);
    seen.clear();
  }
  HookThread hooks;
  ASSERT_TRUE(hooks.installed());
  OwnWindow own;
  SetForegroundWindow(own.hwnd);
  SetFocus(own.hwnd);
  ASSERT_TRUE(win32_test::wait_until([&] { return GetForegroundWindow() == own.hwnd; }));
  const int keys_before = OwnWindow::keys;
  send_key(VK_F8);
  ASSERT_TRUE(win32_test::wait_until([&] { return OwnWindow::keys == keys_before + 2; }));
  auto events = seen_now();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(!events[0].mouse && events[0].wparam == in::kWmKeyDown && events[0].data == VK_F8);
  EXPECT_TRUE(events[1].wparam == in::kWmKeyUp && events[1].data == VK_F8);
}

TEST(LowLevelHooks, ListenerReportsKeysAndSideButtonsWithoutSwallowing) {
  std::mutex mutex;
  std::vector<in::Event> events;
  std::atomic<DWORD> thread_id{0};
  std::thread listener([&] {
    thread_id = GetCurrentThreadId();
    platform::Error stopped = in::listen([&](const in::Event& event) {
      if (event.kind == in::Event::Kind::MouseMove) return;
      std::lock_guard lock(mutex);
      events.push_back(event);
    });
    EXPECT_EQ(stopped.message, "the input listener was asked to stop");
  });
  OwnWindow own;
  SetForegroundWindow(own.hwnd);
  ASSERT_TRUE(win32_test::wait_until([&] { return GetForegroundWindow() == own.hwnd && thread_id != 0; }));
  const int buttons_before = OwnWindow::side_buttons;
  // The hooks are in place once an event shows up; keep sending until then.
  ASSERT_TRUE(win32_test::wait_until([&] {
    send_key('Q');
    std::lock_guard lock(mutex);
    return !events.empty();
  }));
  {
    std::lock_guard lock(mutex);
    events.clear();
  }
  point_at(own.hwnd);
  send_side_button(XBUTTON2);
  send_key(VK_F8);
  ASSERT_TRUE(win32_test::wait_until([&] {
    std::lock_guard lock(mutex);
    return events.size() >= 4;
  }));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(events[0].kind, in::Event::Kind::ButtonPress);
    EXPECT_EQ(events[0].button, in::Event::Button::Other);
    EXPECT_EQ(events[0].button_number, 2u);
    EXPECT_EQ(events[1].kind, in::Event::Kind::ButtonRelease);
    EXPECT_EQ(events[2].kind, in::Event::Kind::KeyPress);
    EXPECT_EQ(events[2].vk, static_cast<std::uint32_t>(VK_F8));
    EXPECT_EQ(events[3].kind, in::Event::Kind::KeyRelease);
  }
  EXPECT_TRUE(win32_test::wait_until([&] { return OwnWindow::side_buttons == buttons_before + 2; }));
  while (!PostThreadMessageW(thread_id, WM_QUIT, 0, 0)) Sleep(1);
  listener.join();
}

}  // namespace
