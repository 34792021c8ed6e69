// Start-up of push-to-talk when the system refuses parts of it: the program
// keeps going with what works.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless.hpp"
#include "ptt/ptt.hpp"
#include "ptt/snippets.hpp"
#include "ptt_app.hpp"
#include "stderr_capture.hpp"

namespace {

namespace headless = platform::headless;
namespace input = platform::input;

TEST(StartFailure, ListenerAndMouseHookFailKeyboardHookCarriesOn) {
  PttApp app({settings::Settings{"https://voice.example.org", "key:F8"}});
  headless::set_listener_failure("input devices are gone");
  headless::set_mouse_hook_failure("refused");

  StderrCapture err;
  ptt::start(app.app());
  ASSERT_TRUE(err.wait_for("push-to-talk hook stopped: input devices are gone\n"));
  ASSERT_TRUE(err.wait_for("failed to install mouse suppression hook\n"));
  // The hook thread waits for messages even with a hook missing.
  ASSERT_TRUE(headless::wait_for_keyboard_hook());
  EXPECT_FALSE(headless::hooks().mouse_installed);
  EXPECT_EQ(err.text().find("failed to install keyboard hook"), std::string::npos);

  EXPECT_EQ(headless::inject_keyboard_hook(input::WM_KEYDOWN, 0x77), input::HookResult::PassOn);
  EXPECT_TRUE(app.pressed());
  EXPECT_EQ(headless::inject_mouse_hook(input::WM_XBUTTONDOWN, headless::xbutton_data(1), input::HC_ACTION,
                                        std::chrono::milliseconds(200)),
            std::nullopt)
      << "no mouse hook is installed";
  auto result = headless::invoke("main", "get_ptt_binding");
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(app.evals(), std::vector<std::string>{std::string(ptt::snippets::PRESS)});

  // Each stderr line was written once.
  std::string text = err.text();
  EXPECT_EQ(text.find("push-to-talk hook stopped"), text.rfind("push-to-talk hook stopped"));
  EXPECT_TRUE(stop_input_threads());
}

}  // namespace
