// The window at 144 DPI (150 %), as the program is: per-monitor aware (v2).
// Wine takes the DPI from the registry when a process starts, so a child
// process started with LogPixels at 144 makes the window.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "child_process.hpp"
#include "fake_web_view.hpp"
#include "log_pixels.hpp"
#include "support/message_window.hpp"
#include "web_window.hpp"
#include "win32_test_support.hpp"

namespace {

struct NoEvents final : platform::WindowHost {
  void window_event(platform::Window&, platform::WindowEvent&) override {}
  void page_call(platform::Invoke) override {}
  void window_destroyed(const std::string&) override {}
  void session_ending() override {}
};

int icon_width(HWND window, WPARAM which) {
  return win32_test::icon_width(reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, which, 0)));
}

std::string sizes(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  MINMAXINFO limits{};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  RECT frame{};
  GetWindowRect(window, &frame);
  const int frame_x = (frame.right - frame.left) - client.right, frame_y = (frame.bottom - frame.top) - client.bottom;
  std::ostringstream out;
  out << client.right << "x" << client.bottom << " min " << limits.ptMinTrackSize.x - frame_x << "x"
      << limits.ptMinTrackSize.y - frame_y << " icons " << icon_width(window, ICON_BIG) << "/"
      << icon_width(window, ICON_SMALL);
  return out.str();
}

}  // namespace

namespace win32_test {

// Makes the window and writes what it measured to args[0]: at the start,
// and after the system said the window moved to a monitor at 200 %.
int dpi_window_role(const std::vector<std::wstring>& args) {
  if (args.size() != 1) return 2;
  SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  auto tasks = platform::win32::MessageWindow::create();
  if (!tasks) return 3;
  FakeWebView web_view;
  auto events = std::make_shared<NoEvents>();
  platform::WindowConfig config;
  config.label = "main";
  config.url = "https://parlora.example/";
  config.title = "DPI test";
  // Small enough for the test's screen at twice the scale.
  config.width = 640;
  config.height = 400;
  config.min_width = 400;
  config.min_height = 250;
  std::ifstream png(std::filesystem::path(NUVRA_TEST_ICON_PNG), std::ios::binary);
  platform::Image icon{std::vector<std::uint8_t>(std::istreambuf_iterator<char>(png), {})};
  platform::win32::WebWindow::Context context{
      [&](std::function<void()> task) { return (*tasks)->post(std::move(task)); }, events,
      std::make_shared<platform::ScriptTracker>(), icon, web_view.starter()};
  auto host = platform::win32::WebWindow::create(std::move(config), std::move(context));
  if (!host) return 4;
  web_view.come_up();
  std::ofstream out{std::filesystem::path(args[0])};
  out << GetDpiForWindow((*host)->hwnd()) << " " << sizes((*host)->hwnd()) << "\n";
  RECT suggested{10, 10, 10 + 1100, 10 + 800};
  SendMessageW((*host)->hwnd(), WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
  RECT frame{};
  GetWindowRect((*host)->hwnd(), &frame);
  out << frame.right - frame.left << "x" << frame.bottom - frame.top << " " << sizes((*host)->hwnd()) << "\n";
  return 0;
}

}  // namespace win32_test

namespace {

TEST(WindowDpi, AtOneHundredFiftyPercentTheWindowAndItsIconsAreScaledAndFollowAMoveToAnotherScale) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::filesystem::path result = std::filesystem::path(temp) / (L"nuvra-dpi-" + std::to_wstring(GetCurrentProcessId()));
  DWORD code = 0;
  {
    win32_test::LogPixels at(144);
    auto child = win32_test::ChildProcess::start(L"dpi-window", {result.wstring()});
    ASSERT_TRUE(child.started());
    code = child.wait();
  }
  ASSERT_EQ(code, 0u);
  std::ifstream in(result);
  std::string at_144, at_200;
  std::getline(in, at_144);
  std::getline(in, at_200);
  in.close();
  std::filesystem::remove(result);
  EXPECT_EQ(at_144, "144 960x600 min 600x375 icons 48/24") << "640 x 400 and 400 x 250 at 96 DPI";
  // The rectangle the system suggests, and icons for 200 %.
  EXPECT_EQ(at_200.substr(0, at_200.find(' ')), "1100x800");
  EXPECT_NE(at_200.find(" icons 64/32"), std::string::npos) << at_200;
}

}  // namespace
