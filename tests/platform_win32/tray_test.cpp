#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "notify_icon_tray.hpp"
#include "win32_test_support.hpp"

namespace {

using platform::MenuEntry;
using platform::TrayEvent;
using platform::win32::NotifyIconTray;

// A backend only for the handle the tray's handlers receive.
class NoBackend final : public platform::Backend {
 public:
  std::shared_ptr<platform::Window> get_window(std::string_view) override { return nullptr; }
  platform::Result<std::shared_ptr<platform::Window>> create_window(platform::WindowConfig) override {
    return platform::failure("none");
  }
  platform::Result<> create_tray(platform::TrayConfig) override { return {}; }
  void run_on_main_thread(std::function<void()>) override {}
  void exit(int) override {}
  platform::Result<std::filesystem::path> config_dir() override { return std::filesystem::path(); }
  int run(platform::RunEventHandler) override { return 0; }
};

struct Recorded {
  std::vector<std::string> items;
  std::vector<TrayEvent> events;
};

platform::TrayConfig tray_config(Recorded& recorded) {
  platform::TrayConfig config;
  config.id = "nuvra-tray";
  config.menu = {MenuEntry::item("show", "Show Nuvra Parlora"), MenuEntry::item("signin", "Sign in\xE2\x80\xA6"),
                 MenuEntry::item("check_updates", "Check for updates\xE2\x80\xA6"), MenuEntry::separator(),
                 MenuEntry::item("quit", "Quit")};
  config.menu_on_left_click = false;
  config.on_menu_event = [&](const platform::AppHandle&, const std::string& id) { recorded.items.push_back(id); };
  config.on_tray_event = [&](const platform::AppHandle&, const TrayEvent& event) {
    recorded.events.push_back(event);
  };
  return config;
}

void pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

TEST(NotifyIconTray, AddsTheIconWithTheMenuInOrder) {
  auto backend = std::make_shared<NoBackend>();
  Recorded recorded;
  auto tray = NotifyIconTray::create(tray_config(recorded), backend);
  ASSERT_TRUE(tray) << tray.error().message;
  HMENU menu = (*tray)->menu();
  ASSERT_EQ(GetMenuItemCount(menu), 5);
  const wchar_t* labels[] = {L"Show Nuvra Parlora", L"Sign in\u2026", L"Check for updates\u2026", nullptr, L"Quit"};
  for (int i = 0; i < 5; ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
    ASSERT_TRUE(GetMenuItemInfoW(menu, i, TRUE, &info));
    if (!labels[i]) {
      EXPECT_TRUE(info.fType & MFT_SEPARATOR) << i;
      continue;
    }
    wchar_t text[64] = {};
    GetMenuStringW(menu, i, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, labels[i]);
    EXPECT_FALSE(info.fState & MFS_DISABLED) << i;
    EXPECT_EQ(info.wID, NotifyIconTray::kFirstCommand + i);
  }
}

TEST(NotifyIconTray, ChosenItemsReachTheHandlerByTheirIds) {
  auto backend = std::make_shared<NoBackend>();
  Recorded recorded;
  auto tray = NotifyIconTray::create(tray_config(recorded), backend);
  ASSERT_TRUE(tray) << tray.error().message;
  HWND window = (*tray)->window();
  for (UINT position : {0u, 4u, 2u, 1u}) {
    SendMessageW(window, WM_COMMAND, NotifyIconTray::kFirstCommand + position, 0);
  }
  // The separator and ids outside the menu are nobody's.
  SendMessageW(window, WM_COMMAND, NotifyIconTray::kFirstCommand + 3, 0);
  SendMessageW(window, WM_COMMAND, NotifyIconTray::kFirstCommand + 9, 0);
  EXPECT_EQ(recorded.items, (std::vector<std::string>{"show", "quit", "check_updates", "signin"}));
}

TEST(NotifyIconTray, IconClicksBecomeTrayEventsAndTheRightButtonOpensTheMenu) {
  auto backend = std::make_shared<NoBackend>();
  Recorded recorded;
  auto tray = NotifyIconTray::create(tray_config(recorded), backend);
  ASSERT_TRUE(tray) << tray.error().message;
  HWND window = (*tray)->window();
  auto icon_message = [&](UINT mouse) { SendMessageW(window, NotifyIconTray::kIconMessage, 1, mouse); };

  icon_message(WM_LBUTTONDOWN);
  icon_message(WM_LBUTTONUP);  // menu_on_left_click is off: no menu
  ASSERT_EQ(recorded.events.size(), 2u);
  EXPECT_EQ(recorded.events[0].button, TrayEvent::Button::Left);
  EXPECT_EQ(recorded.events[0].state, TrayEvent::ButtonState::Down);
  EXPECT_EQ(recorded.events[1].kind, TrayEvent::Kind::Click);
  EXPECT_EQ(recorded.events[1].state, TrayEvent::ButtonState::Up);

  // The menu runs a modal loop; a helper picks "Quit" from it.
  std::atomic<bool> menu_seen = false;
  std::thread chooser([&] {
    HWND popup = nullptr;
    menu_seen = win32_test::wait_until([&] { return (popup = FindWindowW(L"#32768", nullptr)) != nullptr; });
    if (popup) {
      PostMessageW(popup, WM_KEYDOWN, VK_UP, 0);  // with nothing selected: the last item, Quit
      PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
    }
  });
  icon_message(WM_RBUTTONUP);
  chooser.join();
  pump();
  EXPECT_TRUE(menu_seen);
  EXPECT_EQ(recorded.events.back().button, TrayEvent::Button::Right);
  EXPECT_EQ(recorded.items, std::vector<std::string>{"quit"});
}

TEST(NotifyIconTray, WithoutAnImageTheIconStillGetsItsMenu) {
  auto backend = std::make_shared<NoBackend>();
  Recorded recorded;
  auto config = tray_config(recorded);
  config.icon = platform::Image{{1, 2, 3}};  // does not decode
  auto tray = NotifyIconTray::create(std::move(config), backend);
  ASSERT_TRUE(tray) << tray.error().message;
  EXPECT_EQ(GetMenuItemCount((*tray)->menu()), 5);
}

// A notification area that is not there yet: NIM_ADD fails until the test
// lets it succeed. Every NIM_ADD is counted.
std::atomic<bool> g_area_ready = false;
std::atomic<int> g_adds = 0;
BOOL WINAPI notification_area(DWORD message, PNOTIFYICONDATAW) {
  if (message != NIM_ADD) return TRUE;
  ++g_adds;
  return g_area_ready.load();
}

// Started while the shell is still starting: no error, no icon; after the
// grace time "not shown" once, then "shown" when a retry gets through.
// Explorer restarting (TaskbarCreated) into a broken area repeats that.
TEST(NotifyIconTray, AnIconTheShellRefusesIsRetriedAndItsPresenceReported) {
  auto backend = std::make_shared<NoBackend>();
  Recorded recorded;
  auto config = tray_config(recorded);
  std::vector<bool> shown;
  config.on_shown_changed = [&](const platform::AppHandle&, bool now) { shown.push_back(now); };
  g_area_ready = false;
  g_adds = 0;
  auto tray = NotifyIconTray::create(std::move(config), backend, &notification_area);
  ASSERT_TRUE(tray) << tray.error().message;
  EXPECT_TRUE(win32_test::wait_until([&] { return shown.size() == 1; }));
  EXPECT_EQ(shown, std::vector<bool>{false});
  EXPECT_GE(g_adds.load(), 3) << "tried again meanwhile";

  g_area_ready = true;
  EXPECT_TRUE(win32_test::wait_until([&] { return shown.size() == 2; }));
  EXPECT_EQ(shown, (std::vector<bool>{false, true}));
  const int adds = g_adds;
  pump();
  EXPECT_EQ(g_adds.load(), adds) << "no more tries once the icon is there";

  g_area_ready = false;
  SendMessageW((*tray)->window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(win32_test::wait_until([&] { return shown.size() == 3; }));
  g_area_ready = true;
  EXPECT_TRUE(win32_test::wait_until([&] { return shown.size() == 4; }));
  EXPECT_EQ(shown, (std::vector<bool>{false, true, false, true}));
}

TEST(NotifyIconTray, AnIconShownAtOnceIsReportedOnceAfterCreate) {
  auto backend = std::make_shared<NoBackend>();
  Recorded recorded;
  auto config = tray_config(recorded);
  std::vector<bool> shown;
  config.on_shown_changed = [&](const platform::AppHandle&, bool now) { shown.push_back(now); };
  g_area_ready = true;
  auto tray = NotifyIconTray::create(std::move(config), backend, &notification_area);
  ASSERT_TRUE(tray) << tray.error().message;
  EXPECT_TRUE(shown.empty()) << "never inside create";
  EXPECT_TRUE(win32_test::wait_until([&] { return !shown.empty(); }));
  // Past the grace time nothing more is said.
  win32_test::wait_until([] { return false; }, std::chrono::milliseconds(NotifyIconTray::kAbsenceMillis + 500));
  EXPECT_EQ(shown, std::vector<bool>{true});
}

}  // namespace
