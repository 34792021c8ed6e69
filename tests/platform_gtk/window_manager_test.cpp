// What only a window manager shows: minimizing and focus, and the close
// button (Alt+F4 in openbox).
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

TEST_F(WindowManagerTest, UnminimizeFocusAndCloseRequests) {
  HelperProcess window_manager({"openbox", "--sm-disable"});
  ASSERT_TRUE(window_manager.started()) << "openbox is not installed (Debian package openbox)";
  ASSERT_TRUE(eventually([] { return !program_output({"xdotool", "get_desktop"}).empty(); }))
      << "openbox did not take over the display";

  LocalHttpServer server{{{"/", "<!doctype html><title>close test</title>"}}};
  const std::string title = unique_name("Close Test");
  setup = [&](const AppHandle& app) -> platform::Result<> {
    for (const auto& [label, name] : {std::pair{"main", title}, std::pair{"other", title + " Other"}}) {
      auto window = app.create_window(page_window(label, name, server.url("/")));
      if (!window) return std::unexpected(window.error());
      if (auto shown = (*window)->show(); !shown) return shown;
    }
    return platform::Result<>{};
  };
  // Set before building the app: the handler runs on the main thread.
  on_window_event = [this](const platform::AppHandle&, platform::Window&, WindowEvent& event) {
    {
      std::lock_guard lock(mutex);
      window_events.push_back(event.kind);
    }
    if (event.kind == WindowEvent::Kind::CloseRequested && keep_open) event.prevent_close();
  };
  run_app([&](const AppHandle& app) {
    auto window_id = [](const std::string& name) {
      std::string id;
      eventually([&] {
        std::string ids = program_output({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"});
        id = ids.substr(0, ids.find('\n'));
        return !id.empty();
      });
      return id;
    };
    const std::string id = window_id(title);
    const std::string other_id = window_id(title + " Other");
    ASSERT_FALSE(id.empty());
    ASSERT_FALSE(other_id.empty());
    auto close_via_window_manager = [&](int requests_before) {
      return eventually([&] {
        if (count(WindowEvent::Kind::CloseRequested) > requests_before) return true;
        program_output({"xdotool", "windowactivate", "--sync", id});
        program_output({"xdotool", "key", "alt+F4"});
        return eventually([&] { return count(WindowEvent::Kind::CloseRequested) > requests_before; }, 500ms);
      });
    };

    auto visible = [&] {
      return !program_output({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}).empty();
    };
    auto active = [&](const std::string& which) {
      return program_output({"xdotool", "getactivewindow"}) == which + "\n";
    };
    auto window = app.get_window("main");
    ASSERT_TRUE(window);

    // A request made before the window manager has taken the window on is
    // dropped, which a slow machine shows; ask again until it is minimized.
    ASSERT_TRUE(eventually([&] {
      program_output({"xdotool", "windowminimize", id});
      return eventually([&] { return !visible(); }, 2s);
    }));
    ASSERT_TRUE(window->unminimize());
    EXPECT_TRUE(eventually(visible)) << "the window stayed minimized";

    // Another window has the focus; asking for it takes it back.
    program_output({"xdotool", "windowactivate", "--sync", other_id});
    ASSERT_TRUE(eventually([&] { return active(other_id); }));
    ASSERT_TRUE(window->set_focus());
    EXPECT_TRUE(eventually([&] { return active(id); })) << "the window did not get the focus";

    ASSERT_TRUE(close_via_window_manager(0)) << "the close request never arrived";
    EXPECT_GE(count(WindowEvent::Kind::Focused), 1);
    EXPECT_TRUE(app.get_window("main"));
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
