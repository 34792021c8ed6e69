// The tray icon embedded in a real XEmbed tray host, clicked through the X
// server.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "test_paths.hpp"
#include "app_harness.hpp"
#include "helper_process.hpp"

namespace gtk_test {
namespace {

using platform::AppHandle;
using platform::MenuEntry;
using platform::TrayEvent;

std::optional<platform::Image> program_icon() {
  std::ifstream in(test_paths::source_dir() / "icons" / "icon.png", std::ios::binary);
  if (!in) return std::nullopt;
  return platform::Image{{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}};
}

class TrayTest : public GtkAppTest {
 protected:
  std::mutex mutex;
  std::vector<TrayEvent> tray_events;
  std::vector<std::string> menu_choices;

  std::vector<TrayEvent> events_seen() {
    std::lock_guard lock(mutex);
    return tray_events;
  }
  std::vector<std::string> choices_seen() {
    std::lock_guard lock(mutex);
    return menu_choices;
  }

  void create_tray(std::optional<platform::Image> icon, bool menu_on_left_click) {
    setup = [this, icon, menu_on_left_click](const AppHandle& app) {
      platform::TrayConfig config;
      config.id = "nuvra-tray-test";
      config.menu = {MenuEntry::item("show", "Show"), MenuEntry::separator(),
                     MenuEntry::item("off", "Disabled", false), MenuEntry::item("quit", "Quit")};
      config.menu_on_left_click = menu_on_left_click;
      config.icon = icon;
      config.on_tray_event = [this](const AppHandle&, const TrayEvent& event) {
        std::lock_guard lock(mutex);
        tray_events.push_back(event);
      };
      config.on_menu_event = [this](const AppHandle&, const std::string& id) {
        std::lock_guard lock(mutex);
        menu_choices.push_back(id);
      };
      return app.create_tray(std::move(config));
    };
  }

  // The icon's embedded window in the tray host.
  static std::string icon_window() {
    std::string found;
    eventually([&] {
      std::string ids = program_output({"xdotool", "search", "--classname", "nuvra-tray-test"});
      found = ids.substr(0, ids.find('\n'));
      return !found.empty();
    });
    return found;
  }

  bool saw(TrayEvent::Button button, TrayEvent::ButtonState state) {
    auto events = events_seen();
    return std::any_of(events.begin(), events.end(), [&](const TrayEvent& e) {
      return e.kind == TrayEvent::Kind::Click && e.button == button && e.state == state;
    });
  }
};

TEST_F(TrayTest, ClicksAreReportedAndTheMenuOpensOnTheRightButtonOnly) {
  HelperProcess tray_host({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request"});
  ASSERT_TRUE(tray_host.started()) << "trayer is not installed (Debian package trayer)";
  auto icon = program_icon();
  ASSERT_TRUE(icon) << "icons/icon.png not found; NUVRA_SOURCE_DIR must point at the sources";
  create_tray(icon, false);
  run_app([&](const AppHandle&) {
    const std::string window = icon_window();
    ASSERT_FALSE(window.empty()) << "the tray icon never embedded in the tray host";

    // The tray host may still be settling the icon in place: click until it answers.
    EXPECT_TRUE(eventually([&] {
      program_output({"xdotool", "mousemove", "--window", icon_window(), "8", "8", "click", "1"});
      return eventually([&] { return saw(TrayEvent::Button::Left, TrayEvent::ButtonState::Up); }, 500ms);
    }));
    EXPECT_TRUE(saw(TrayEvent::Button::Left, TrayEvent::ButtonState::Down));
    // Had the left click opened the menu, these keys would choose an item.
    program_output({"xdotool", "key", "Down", "Return"});

    program_output({"xdotool", "mousemove", "--window", window, "8", "8", "click", "3"});
    // The menu takes the pointer as it opens, so only the press is reported.
    EXPECT_TRUE(eventually([&] { return saw(TrayEvent::Button::Right, TrayEvent::ButtonState::Down); }));
    // Down skips the separator and the disabled item: show, then quit.
    EXPECT_TRUE(eventually([&] {
      if (!choices_seen().empty()) return true;
      program_output({"xdotool", "key", "Down", "Down", "Return"});
      return eventually([&] { return !choices_seen().empty(); }, 500ms);
    }));
    EXPECT_EQ(choices_seen(), std::vector<std::string>{"quit"});
  });
}

TEST_F(TrayTest, WorksWithoutIconAndWithoutTrayHost) {
  create_tray(platform::Image{{1, 2, 3}}, false);  // bytes that are no PNG
  AppRun run = run_app([](const AppHandle&) {});
  EXPECT_EQ(run.exit_code, 0);
}

}  // namespace
}  // namespace gtk_test
