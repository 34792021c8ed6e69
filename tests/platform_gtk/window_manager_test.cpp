// Window events that only a window manager produces: the close button
// (Alt+F4 in openbox) and focus changes.
#include <atomic>
#include <mutex>

#include "app_harness.hpp"
#include "helper_process.hpp"
#include "local_http_server.hpp"

namespace gtk_test {
namespace {

using platform::AppHandle;
using platform::WindowEvent;

class WindowManagerTest : public GtkAppTest {
 protected:
  std::mutex mutex;
  std::vector<WindowEvent::Kind> window_events;
  std::atomic<bool> keep_open{true};

  int count(WindowEvent::Kind kind) {
    std::lock_guard lock(mutex);
    return static_cast<int>(std::count(window_events.begin(), window_events.end(), kind));
  }
};

TEST_F(WindowManagerTest, CloseRequestCanBePreventedOrLetThrough) {
  HelperProcess window_manager({"openbox", "--sm-disable"});
  ASSERT_TRUE(window_manager.started()) << "openbox is not installed (Debian package openbox)";
  ASSERT_TRUE(eventually([] { return !program_output({"xdotool", "get_desktop"}).empty(); }))
      << "openbox did not take over the display";

  LocalHttpServer server{{{"/", "<!doctype html><title>close test</title>"}}};
  const std::string title = unique_name("Close Test");
  setup = [&](const AppHandle& app) -> platform::Result<> {
    auto window = app.create_window(page_window("main", title, server.url("/")));
    if (!window) return std::unexpected(window.error());
    return (*window)->show();
  };
  // Set before building the app: the handler runs on the main thread.
  on_window_event = [this](platform::Window&, WindowEvent& event) {
    {
      std::lock_guard lock(mutex);
      window_events.push_back(event.kind);
    }
    if (event.kind == WindowEvent::Kind::CloseRequested && keep_open) event.prevent_close();
  };
  run_app([&](const AppHandle& app) {
    std::string id;
    ASSERT_TRUE(eventually([&] {
      std::string ids = program_output({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
      id = ids.substr(0, ids.find('\n'));
      return !id.empty();
    }));
    auto close_via_window_manager = [&](int requests_before) {
      return eventually([&] {
        if (count(WindowEvent::Kind::CloseRequested) > requests_before) return true;
        program_output({"xdotool", "windowactivate", "--sync", id});
        program_output({"xdotool", "key", "alt+F4"});
        return eventually([&] { return count(WindowEvent::Kind::CloseRequested) > requests_before; }, 500ms);
      });
    };

    ASSERT_TRUE(close_via_window_manager(0)) << "the close request never arrived";
    EXPECT_GE(count(WindowEvent::Kind::Focused), 1);
    auto window = app.get_window("main");
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->is_visible());
    EXPECT_TRUE(window->eval("1"));

    keep_open = false;
    ASSERT_TRUE(close_via_window_manager(count(WindowEvent::Kind::CloseRequested)));
    EXPECT_TRUE(eventually([&] { return count(WindowEvent::Kind::Destroyed) == 1; }));
    EXPECT_FALSE(app.get_window("main"));
    EXPECT_FALSE(window->eval("1")) << "a closed window cannot run scripts";
    EXPECT_FALSE(window->show());
  });
}

}  // namespace
}  // namespace gtk_test
