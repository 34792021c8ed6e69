// The tray icon, its menu and what its clicks and items do.
#include <gmock/gmock.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "test_paths.hpp"
#include "shell_run.hpp"
#include "stderr_capture.hpp"
#include "tray/tray.hpp"

namespace shell_test {
namespace {

using platform::MenuEntry;
using platform::TrayEvent;

constexpr char kReleaseSnippet[] = "window.__nuvraPtt && window.__nuvraPtt.release();";

std::vector<std::uint8_t> icon_file_bytes() {
  std::ifstream in(test_paths::source_dir() / "icons" / "icon.png", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(ShellRun, TrayHasTheMenuAndTheProgramIcon) {
  start();
  auto tray = headless::tray();
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->config.id, "nuvra-tray");
  EXPECT_FALSE(tray->config.menu_on_left_click);

  struct Expected {
    MenuEntry::Kind kind;
    std::string id;
    std::string label;
  };
  const std::vector<Expected> expected = {
      {MenuEntry::Kind::Item, "show", "Show Nuvra Parlora"},
      {MenuEntry::Kind::Item, "signin", "Sign in\u2026"},
      {MenuEntry::Kind::Item, "check_updates", "Check for updates\u2026"},
      {MenuEntry::Kind::Separator, "", ""},
      {MenuEntry::Kind::Item, "quit", "Quit"},
  };
  ASSERT_EQ(tray->config.menu.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("menu entry " + std::to_string(i));
    EXPECT_EQ(tray->config.menu[i].kind, expected[i].kind);
    EXPECT_EQ(tray->config.menu[i].id, expected[i].id);
    EXPECT_EQ(tray->config.menu[i].label, expected[i].label);
    EXPECT_TRUE(tray->config.menu[i].enabled);
  }

  auto icon = icon_file_bytes();
  ASSERT_GT(icon.size(), 8u);
  ASSERT_TRUE(tray->config.icon);
  EXPECT_EQ(tray->config.icon->png, icon) << "the tray shows the embedded icons/icon.png";
  ASSERT_TRUE(app_->default_window_icon());
  EXPECT_EQ(app_->default_window_icon()->png, icon);
}

TEST_F(ShellRun, LeftButtonReleaseBringsTheWindowForward) {
  start();
  ASSERT_EQ(headless::press_close_button("main"), headless::CloseOutcome::Prevented);
  ASSERT_TRUE(headless::minimize_window("main"));
  auto calls_before = headless::window("main")->calls.size();

  // Only the release over the icon acts.
  ASSERT_TRUE(headless::fire_tray_event({TrayEvent::Kind::Click, TrayEvent::Button::Left, TrayEvent::ButtonState::Down}));
  ASSERT_TRUE(headless::fire_tray_event({TrayEvent::Kind::DoubleClick, TrayEvent::Button::Left, TrayEvent::ButtonState::Up}));
  ASSERT_TRUE(headless::fire_tray_event({TrayEvent::Kind::Enter, TrayEvent::Button::Left, TrayEvent::ButtonState::Up}));
  ASSERT_TRUE(headless::fire_tray_event({TrayEvent::Kind::Click, TrayEvent::Button::Middle, TrayEvent::ButtonState::Up}));
  EXPECT_EQ(headless::window("main")->calls.size(), calls_before);
  EXPECT_FALSE(headless::window("main")->visible);

  ASSERT_TRUE(headless::fire_tray_event({TrayEvent::Kind::Click, TrayEvent::Button::Left, TrayEvent::ButtonState::Up}));
  auto window = headless::window("main");
  std::vector<std::string> new_calls(window->calls.begin() + calls_before, window->calls.end());
  EXPECT_THAT(new_calls, ::testing::ElementsAre("show", "unminimize", "set_focus"));
  EXPECT_TRUE(window->visible);
  EXPECT_FALSE(window->minimized);
  EXPECT_TRUE(window->focused);
  EXPECT_EQ(headless::tray()->menu_opened, 0u) << "a left click never opens the menu";
}

TEST_F(ShellRun, RightClickOpensTheMenuOnly) {
  start();
  ASSERT_EQ(headless::press_close_button("main"), headless::CloseOutcome::Prevented);
  ASSERT_TRUE(headless::click_tray(TrayEvent::Button::Right));
  EXPECT_EQ(headless::tray()->menu_opened, 1u);
  EXPECT_FALSE(headless::window("main")->visible);
}

TEST_F(ShellRun, ShowItemShowsAndUnknownItemDoesNothing) {
  start();
  ASSERT_EQ(headless::press_close_button("main"), headless::CloseOutcome::Prevented);
  auto calls_before = headless::window("main")->calls.size();

  ASSERT_TRUE(headless::choose_tray_item("no_such_item"));
  EXPECT_EQ(headless::window("main")->calls.size(), calls_before);

  ASSERT_TRUE(headless::choose_tray_item("show"));
  auto window = headless::window("main");
  EXPECT_TRUE(window->visible);
  EXPECT_TRUE(window->focused);
  EXPECT_FALSE(headless::wait_for_exit(std::chrono::milliseconds(0))) << "still running";
}

TEST_F(ShellRun, QuitReleasesThenExitsZero) {
  start();
  ASSERT_TRUE(headless::choose_tray_item("quit"));
  EXPECT_EQ(join(), 0);
  // Once from the item itself and once from the exit handling.
  auto scripts = headless::evals("main");
  EXPECT_EQ(std::count(scripts.begin(), scripts.end(), kReleaseSnippet), 2) << ::testing::PrintToString(scripts);
}

TEST_F(ShellRun, WithoutAnyTrayACloseRequestQuitsAsQuitDoes) {
  start();
  test_support::StderrCapture stderr_text;
  ASSERT_TRUE(headless::report_tray_shown(false));
  ASSERT_TRUE(headless::report_tray_shown(false));
  EXPECT_EQ(stderr_text.text(),
            "no system tray shows the Nuvra Parlora icon: closing the window quits the program\n")
      << "said once";

  EXPECT_EQ(headless::press_close_button("main"), headless::CloseOutcome::Prevented);
  EXPECT_EQ(join(), 0);
  // Released before the exit request, then once more by the exit handling.
  auto scripts = headless::evals("main");
  EXPECT_EQ(std::count(scripts.begin(), scripts.end(), kReleaseSnippet), 2) << ::testing::PrintToString(scripts);
}

// A close in the first seconds, before the tray has said whether it shows
// the icon, must not hide the window into nothing: it stays until the answer
// comes, which then decides as ever.
TEST_F(ShellRun, ACloseBeforeTheTrayAnswersWaitsForTheAnswer) {
  for (bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "the tray shows the icon" : "no tray shows it");
    start(/*tray_shows_icon=*/false);
    EXPECT_EQ(headless::press_close_button("main"), headless::CloseOutcome::Prevented);
    EXPECT_TRUE(headless::window("main")->visible) << "hidden with no icon to bring it back";
    EXPECT_FALSE(headless::wait_for_exit(std::chrono::milliseconds(100))) << "quit while a tray may still come";

    test_support::StderrCapture stderr_text;
    ASSERT_TRUE(headless::report_tray_shown(shown));
    if (shown) {
      EXPECT_TRUE(headless::wait_until([] { return !headless::window("main")->visible; }));
      EXPECT_FALSE(headless::wait_for_exit(std::chrono::milliseconds(0))) << "still running";
      app_->exit(0);
    }
    EXPECT_EQ(join(), 0);
    EXPECT_EQ(stderr_text.text(),
              shown ? "" : "no system tray shows the Nuvra Parlora icon: closing the window quits the program\n");
    TearDown();
    SetUp();
  }
}

TEST_F(ShellRun, ATrayThatShowsTheIconAgainMakesCloseHideAgain) {
  start();
  ASSERT_TRUE(headless::report_tray_shown(false));
  ASSERT_TRUE(headless::report_tray_shown(true));
  EXPECT_EQ(headless::press_close_button("main"), headless::CloseOutcome::Prevented);
  EXPECT_FALSE(headless::window("main")->visible);
  EXPECT_FALSE(headless::wait_for_exit(std::chrono::milliseconds(0))) << "still running";
}

}  // namespace
}  // namespace shell_test

namespace shell_test {
namespace {

TEST(TrayWithoutIcon, AnAppWithoutDefaultIconStillGetsTheTrayAndMenu) {
  headless::reset();
  platform::Builder builder;
  builder.setup([](const platform::AppHandle& app) { return tray::create(app); });
  auto app = builder.build(platform::AppConfig{"com.nuvra.parlora.test", "Nuvra Parlora", "0.0.0", std::nullopt});
  ASSERT_TRUE(app);
  std::thread loop([&] { app->run([](const platform::AppHandle&, platform::RunEvent&) {}); });
  auto handle = headless::wait_for_app();
  ASSERT_TRUE(handle);
  auto created = headless::tray();
  handle->exit(0);
  loop.join();
  ASSERT_TRUE(created);
  EXPECT_FALSE(created->config.icon);
  EXPECT_EQ(created->config.menu.size(), 5u);
  headless::reset();
}

}  // namespace
}  // namespace shell_test
