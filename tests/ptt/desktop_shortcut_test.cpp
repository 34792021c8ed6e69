/*
 * Checks push-to-talk when a shortcut held by the desktop session drives it, with the headless
 * platform playing the desktop. A test sets the wanted flag, calls start_desktop_shortcut, and
 * then reports presses, a chosen trigger, a loss or a failure through the headless calls. In the
 * other direction, each binding set by command is handed to the desktop as a key code, or as
 * nullopt when it has none. Results are read from the pressed state, the page calls and stderr.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ptt/desktop_shortcut.hpp"
#include "ptt/snippets.hpp"
#include "ptt_app.hpp"
#include "stderr_capture.hpp"

namespace {

namespace headless = platform::headless;
namespace snippets = ptt::snippets;
using Keys = std::vector<std::optional<std::uint32_t>>;
using Strings = std::vector<std::string>;

// The number after "Unknown" is the code in decimal: Unknown124 gives 0x7C, and Unknown300 gives
// 300, so it is not cut to a byte. The rest of the name must be all digits, hence nothing for
// Unknown or Unknown3x. Num5 is 0x35 and Kp5 is 0x65, two different keys.
TEST(DesktopShortcut, KeyCodesOfTokens) {
  struct Case {
    const char* token;
    std::optional<std::uint32_t> vk;
  };
  const Case cases[] = {
      {"key:F8", 0x77},         {"key:A", 0x41},        {"key:Num5", 0x35},  {"key:Kp5", 0x65},
      {"key:KpPlus", 0x6B},     {"key:Unknown124", 0x7C}, {"key:Unknown92", 0x5C},
      // Names no source makes for any key.
      {"key:NumAdd", std::nullopt}, {"key:F13", std::nullopt}, {"key:5", std::nullopt},
      {"key:Space", 0x20},      {"key:Unknown7", 0x07}, {"key:Unknown300", 300}, {"key:Nope", std::nullopt},
      {"key:Unknown", std::nullopt}, {"key:Unknown3x", std::nullopt},
      {"mouse:1", std::nullopt}, {"mouse:left", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ptt::key_code_of(c.token), c.vk) << c.token;
}

TEST(DesktopShortcut, NothingHappensWhereTheSessionDoesNotNeedIt) {
  // F8 has a key code, so the empty list below is due to the session and not to the token.
  PttApp app({settings::Settings{"https://voice.example.org", "key:F8"}});
  ptt::start_desktop_shortcut(app.app(), app.state());
  EXPECT_FALSE(headless::desktop_shortcut_started());
  EXPECT_EQ(headless::desktop_shortcut_bindings(), Keys{});
}

TEST(DesktopShortcut, PressesReleasesAndFollowsTheBinding) {
  PttApp app({settings::Settings{"https://voice.example.org", "key:F8"}});
  // Has to come before the start, which does nothing while the flag is unset.
  headless::set_desktop_shortcut_wanted(true);
  ptt::start_desktop_shortcut(app.app(), app.state());
  ASSERT_TRUE(headless::desktop_shortcut_started());
  EXPECT_EQ(headless::desktop_shortcut_bindings(), Keys{0x77});

  // Repeats from the desktop change nothing, as the key's own would.
  headless::desktop_shortcut_changed(true);
  headless::desktop_shortcut_changed(true);
  EXPECT_TRUE(app.pressed());
  headless::desktop_shortcut_changed(false);
  EXPECT_FALSE(app.pressed());
  EXPECT_EQ(app.evals(), (Strings{std::string(snippets::kPress), std::string(snippets::kRelease)}));

  auto set = headless::invoke("main", "set_ptt_binding", nlohmann::json{{"token", "key:F9"}});
  ASSERT_TRUE(set.ok);
  // The list is a history: the code from the start stays in front, and the new binding adds its
  // own, 0x78 for F9.
  EXPECT_EQ(headless::desktop_shortcut_bindings(), (Keys{0x77, 0x78}));

  // The desktop chose its own trigger: that is the label from now on.
  headless::desktop_shortcut_bound("Ctrl+Alt+T");
  // Only the label changes. The token stays key:F9, and the page learns of it through the same
  // bound snippet as for a new binding.
  EXPECT_EQ(app.evals().back(), snippets::bound("key:F9", "Ctrl+Alt+T"));
  EXPECT_EQ(headless::invoke("main", "get_ptt_binding").value,
            (nlohmann::json{{"token", "key:F9"}, {"label", "Ctrl+Alt+T"}}));
  // Another binding has its own label again.
  ASSERT_TRUE(headless::invoke("main", "set_ptt_binding", nlohmann::json{{"token", "key:F10"}}).ok);
  // The desktop's label belonged to F9, so it must not stick to the next binding.
  EXPECT_EQ(headless::invoke("main", "get_ptt_binding").value,
            (nlohmann::json{{"token", "key:F10"}, {"label", "Key F10"}}));
}

TEST(DesktopShortcut, TheServiceGoingAwayWhilePressedReleases) {
  PttApp app({settings::Settings{"https://voice.example.org", "key:F8"}});
  headless::set_desktop_shortcut_wanted(true);
  ptt::start_desktop_shortcut(app.app(), app.state());
  headless::desktop_shortcut_changed(true);
  ASSERT_TRUE(app.pressed());
  // With the service gone, no release can come from it any more; without a forced one the push
  // would go on.
  headless::desktop_shortcut_lost();
  EXPECT_FALSE(app.pressed());
  EXPECT_EQ(app.evals().back(), snippets::kRelease);
}

TEST(DesktopShortcut, MouseBindingsBindNoKeyAndAreSaidOnce) {
  // Set up before the app, so that what the start itself prints is caught as well.
  test_support::StderrCapture err;
  PttApp app({settings::Settings{"https://voice.example.org", "mouse:1"}});
  headless::set_desktop_shortcut_wanted(true);
  ptt::start_desktop_shortcut(app.app(), app.state());
  ASSERT_TRUE(headless::invoke("main", "set_ptt_binding", nlohmann::json{{"token", "mouse:2"}}).ok);
  // Both mouse bindings reached the desktop as "no key", so the missing second message below is
  // not due to a missed change.
  EXPECT_EQ(headless::desktop_shortcut_bindings(), (Keys{std::nullopt, std::nullopt}));
  headless::desktop_shortcut_failed("the desktop refused a shortcut session (response 2)");
  std::string text = err.text();
  EXPECT_NE(text.find("push-to-talk shortcut: a mouse button cannot be a desktop shortcut; Mouse side button 1 "
                      "only works while one of this program's windows has focus\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Mouse side button 2"), std::string::npos) << text;
  // The desktop's reason is put into a sentence that says what still works.
  EXPECT_NE(text.find("push-to-talk shortcut: the desktop refused a shortcut session (response 2); keys only "
                      "reach push-to-talk while one of this program's windows has focus\n"),
            std::string::npos)
      << text;
}

}  // namespace
