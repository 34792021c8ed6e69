// The tray icon at the scale of its monitor: made at that size, and made
// again, and handed to the notification area, when the scale changes.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "log_pixels.hpp"
#include "notify_icon_tray.hpp"
#include "win32_test_support.hpp"

namespace {

using platform::win32::NotifyIconTray;

// What reached the notification area, as "add 24" (the icon's width) or
// "delete"; NIM_ADD succeeds while g_area_takes_icons holds.
std::vector<std::string> g_calls;
bool g_area_takes_icons = true;

BOOL WINAPI recording_area(DWORD message, PNOTIFYICONDATAW data) {
  std::string call = message == NIM_ADD      ? "add"
                     : message == NIM_MODIFY ? "modify"
                     : message == NIM_DELETE ? "delete"
                                             : "other";
  if (data->uFlags & NIF_ICON) call += " " + std::to_string(win32_test::icon_width(data->hIcon));
  g_calls.push_back(call);
  return message == NIM_ADD ? g_area_takes_icons : TRUE;
}

std::string joined(const std::vector<std::string>& calls) {
  std::string out;
  for (const auto& call : calls) out += (out.empty() ? "" : ", ") + call;
  return out;
}

platform::TrayConfig config_with_icon() {
  platform::TrayConfig config;
  config.id = "nuvra-tray";
  config.menu = {platform::MenuEntry::item("quit", "Quit")};
  std::ifstream png(std::filesystem::path(NUVRA_TEST_ICON_PNG), std::ios::binary);
  config.icon = platform::Image{std::vector<std::uint8_t>(std::istreambuf_iterator<char>(png), {})};
  return config;
}

// The system says the monitor's scale is now `dpi`.
void dpi_changes(HWND window, UINT dpi) {
  RECT suggested{0, 0, 0, 0};
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

}  // namespace

namespace win32_test {

// Per-monitor aware as the program is: makes the tray, then the scale
// changes to args[1]; writes the window's DPI and the calls to args[0].
int dpi_tray_role(const std::vector<std::wstring>& args) {
  if (args.size() != 2) return 2;
  SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  auto tray = NotifyIconTray::create(config_with_icon(), {}, &recording_area);
  if (!tray) return 3;
  const UINT dpi = GetDpiForWindow((*tray)->window());
  dpi_changes((*tray)->window(), static_cast<UINT>(std::stoul(args[1])));
  tray->reset();
  std::ofstream{std::filesystem::path(args[0])} << dpi << ": " << joined(g_calls);
  return 0;
}

}  // namespace win32_test

namespace {

struct TrayDpiCase {
  DWORD desktop_dpi;
  DWORD changed_to;
  const char* calls;
};

void PrintTo(const TrayDpiCase& c, std::ostream* os) { *os << c.desktop_dpi << " to " << c.changed_to; }

class TrayDpi : public testing::TestWithParam<TrayDpiCase> {};

TEST_P(TrayDpi, TheIconIsMadeForTheMonitorsScaleAndRemadeWhenItChanges) {
  const TrayDpiCase& c = GetParam();
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::filesystem::path result =
      std::filesystem::path(temp) / (L"nuvra-tray-dpi-" + std::to_wstring(GetCurrentProcessId()));
  DWORD code = 0;
  {
    win32_test::LogPixels at(c.desktop_dpi);
    auto child = win32_test::ChildProcess::start(L"dpi-tray", {result.wstring(), std::to_wstring(c.changed_to)});
    ASSERT_TRUE(child.started());
    code = child.wait();
  }
  ASSERT_EQ(code, 0u);
  std::ifstream in(result);
  const std::string seen((std::istreambuf_iterator<char>(in)), {});
  in.close();
  std::filesystem::remove(result);
  EXPECT_EQ(seen, c.calls);
}

// The small-icon size: 16 pixels at 100 %, 24 at 150 %, 32 at 200 %.
INSTANTIATE_TEST_SUITE_P(Scales, TrayDpi,
                         testing::Values(TrayDpiCase{96, 144, "96: add 16, modify 24, delete"},
                                         TrayDpiCase{144, 192, "144: add 24, modify 32, delete"},
                                         TrayDpiCase{192, 96, "192: add 32, modify 16, delete"}),
                         [](const testing::TestParamInfo<TrayDpiCase>& info) {
                           return std::to_string(info.param.desktop_dpi) + "_to_" +
                                  std::to_string(info.param.changed_to);
                         });

// A change while the notification area does not take the icon yet: nothing
// to modify, and the icon added later is the one for the new scale.
TEST(TrayDpiWhileHidden, TheIconAddedLaterHasTheNewScale) {
  g_calls.clear();
  g_area_takes_icons = false;
  auto tray = NotifyIconTray::create(config_with_icon(), {}, &recording_area);
  ASSERT_TRUE(tray) << tray.error().message;
  const HWND window = (*tray)->window();
  ASSERT_EQ(GetDpiForWindow(window), 96u) << "the tests' own process is not DPI aware";
  dpi_changes(window, 144);
  g_area_takes_icons = true;
  EXPECT_TRUE(win32_test::wait_until([] { return g_calls.size() >= 2; }));
  dpi_changes(window, 192);
  tray->reset();
  EXPECT_EQ(joined(g_calls), "add 16, add 24, modify 32, delete");
}

}  // namespace
