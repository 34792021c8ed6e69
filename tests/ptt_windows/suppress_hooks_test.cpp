// suppress::start's hooks on the Windows backend: SendInput events reach
// handle_token and the pressed state; the bound side button is swallowed
// over another program's window and passed over our own. Under Wine the
// hooks see only Wine's windows, so the other program is a Wine process.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <atomic>

#include "platform/input.hpp"
#include "state/app_state.hpp"
#include "suppress/suppress.hpp"
#include "win32_backend.hpp"
#include "win32_test_support.hpp"

namespace {

using namespace std::chrono_literals;

std::atomic<int> side_buttons_seen{0};
std::atomic<int> middle_clicks_seen{0};

HWND make_window(const wchar_t* cls_name, int x) {
  WNDCLASSW cls{};
  cls.lpszClassName = cls_name;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_XBUTTONDOWN || m == WM_XBUTTONUP) {
      ++side_buttons_seen;
      wchar_t title[32];
      swprintf(title, 32, L"side=%d", side_buttons_seen.load());
      SetWindowTextW(h, title);
      return TRUE;
    }
    if (m == WM_MBUTTONUP) ++middle_clicks_seen;
    if (m == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(h, m, w, l);
  };
  RegisterClassW(&cls);
  HWND window = CreateWindowExW(WS_EX_TOPMOST, cls_name, L"side=0", WS_POPUP | WS_VISIBLE, x, 100, 300, 200, nullptr,
                                nullptr, cls.hInstance, nullptr);
  SetForegroundWindow(window);
  return window;
}

// Another program's window: this test program started again.
int other_program() {
  make_window(L"NuvraOtherProgram", 100);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}

void send(std::initializer_list<INPUT> inputs) {
  std::vector<INPUT> all(inputs);
  ASSERT_EQ(SendInput(static_cast<UINT>(all.size()), all.data(), sizeof(INPUT)), all.size());
}
INPUT key(WORD vk, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}
INPUT side(int button, bool up) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.mouseData = button;
  input.mi.dwFlags = up ? MOUSEEVENTF_XUP : MOUSEEVENTF_XDOWN;
  return input;
}

void point_at(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

platform::win32::WebViewStarter no_web_view(std::filesystem::path) {
  return [](HWND, const std::string&, platform::win32::WebViewEvents, auto) -> platform::Result<> {
    return platform::failure("no web view in this test");
  };
}

class SuppressHooks : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    backend_ = *platform::win32::Win32Backend::create(&no_web_view);
    platform::AppHandle app(backend_);
    state_ = std::make_shared<state::AppState>(settings::Settings{"https://parlora.example", "key:F8"},
                                               std::filesystem::path("settings.json"));
    app.manage(state_);
    suppress::start(app);
  }
  static void bind(const char* text) {
    std::lock_guard lock(state_->binding_mutex);
    state_->binding = *ptt_core::Binding::parse(text);
  }
  static bool pressed() {
    std::lock_guard lock(state_->ptt_mutex);
    return state_->ptt_state.pressed;
  }
  static inline std::shared_ptr<platform::win32::Win32Backend> backend_;
  static inline std::shared_ptr<state::AppState> state_;
};

TEST_F(SuppressHooks, ABoundKeyPressesAndReleasesPushToTalk) {
  bind("key:F8");
  HWND own = make_window(L"NuvraOwnWindow", 150);
  ASSERT_TRUE(win32_test::wait_until([&] { return GetForegroundWindow() == own; }));
  // The hook thread is in place once a press is seen; until then, try again.
  ASSERT_TRUE(win32_test::wait_until([&] {
    send({key(VK_F8, false)});
    return pressed();
  })) << "F8 never reached the state machine";
  send({key(VK_F8, true)});
  EXPECT_TRUE(win32_test::wait_until([&] { return !pressed(); }));
  DestroyWindow(own);
}

INPUT middle(bool up) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = up ? MOUSEEVENTF_MIDDLEUP : MOUSEEVENTF_MIDDLEDOWN;
  return input;
}

TEST_F(SuppressHooks, TheBoundSideButtonIsSwallowedOverAnotherProgramAndNoSideButtonReachesOurs) {
  bind("mouse:1");
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" --other-program";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  CloseHandle(info.hThread);
  HWND other = nullptr;
  ASSERT_TRUE(win32_test::wait_until([&] {
    other = FindWindowW(L"NuvraOtherProgram", nullptr);
    return other && platform::input::foreground_window_process() == info.dwProcessId;
  }));
  point_at(other);
  send({side(XBUTTON1, false)});
  EXPECT_TRUE(win32_test::wait_until([&] { return pressed(); }));
  send({side(XBUTTON1, true)});
  EXPECT_TRUE(win32_test::wait_until([&] { return !pressed(); }));
  // XBUTTON2 is not bound and gets through; XBUTTON1, sent before it, did not.
  send({side(XBUTTON2, false), side(XBUTTON2, true)});
  EXPECT_TRUE(win32_test::wait_until([&] { return win32_test::window_text(other) == L"side=2"; }))
      << "the other program saw " << win32_test::window_text(other).size();
  PostMessageW(other, WM_CLOSE, 0, 0);
  WaitForSingleObject(info.hProcess, 20000);
  CloseHandle(info.hProcess);

  HWND own = make_window(L"NuvraOwnSideWindow", 150);
  ASSERT_TRUE(win32_test::wait_until([&] { return GetForegroundWindow() == own; }));
  point_at(own);
  const int before = side_buttons_seen;
  send({side(XBUTTON1, false)});
  EXPECT_TRUE(win32_test::wait_until([&] { return pressed(); }));
  send({side(XBUTTON1, true)});
  EXPECT_TRUE(win32_test::wait_until([&] { return !pressed(); })) << "push-to-talk still hears the bound button";
  // Nor the unbound one: our web view would go Back or Forward. The middle
  // click behind them shows that the window's input has arrived.
  const int clicks = middle_clicks_seen;
  send({side(XBUTTON2, false), side(XBUTTON2, true), middle(false), middle(true)});
  EXPECT_TRUE(win32_test::wait_until([&] { return middle_clicks_seen == clicks + 1; }));
  EXPECT_EQ(side_buttons_seen, before) << "a side button reached our own window";
  DestroyWindow(own);
}

}  // namespace

int main(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (count == 2 && std::wstring(wide[1]) == L"--other-program") return other_program();
  LocalFree(wide);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
