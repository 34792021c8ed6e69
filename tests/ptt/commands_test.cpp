/*
 * Sends the push-to-talk commands from the "main" window through the headless platform and checks
 * the answer together with its effects: the binding in the state, the snippets run in the page,
 * the settings file, stderr and dialogs. Each test builds its own PttApp and compares the page's
 * whole list of calls, so an extra or reordered call fails too. The settings are written by a
 * separate writer, not by the command itself, which is why app.saved() comes before a look at the
 * file or at the report of a failed save.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "file_bytes.hpp"
#include "ptt/ptt.hpp"
#include "ptt/snippets.hpp"
#include "ptt_app.hpp"
#include "stderr_capture.hpp"

namespace {

namespace headless = platform::headless;
namespace snippets = ptt::snippets;
using nlohmann::json;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;
using test_support::read_bytes;

// The object that both get and set answer with. Tests compare it whole, so an added or missing
// member fails them.
json binding_result(const std::string& token, const std::string& label) { return {{"token", token}, {"label", label}}; }

TEST(Commands, GetReturnsTheLoadedBinding) {
  PttApp app;
  auto result = headless::invoke("main", "get_ptt_binding");
  ASSERT_TRUE(result.answered);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.value, binding_result("mouse:1", "Mouse side button 1"));
}

struct SetCase {
  std::string token;
  json expected;  // the result object, or the rejection string
  // Also picks the effects to expect: one page call and a written file when true, neither when
  // false.
  bool ok;
};

// Names the case in test names and failures, the same in every build.
void PrintTo(const SetCase& c, std::ostream* os) { *os << testing::PrintToString(c.token); }

class SetBindingTest : public testing::TestWithParam<SetCase> {};

TEST_P(SetBindingTest, ResolvesOrRejects) {
  const SetCase& c = GetParam();
  // Starts from key:F8 instead of the default mouse:1, so a rejected token that fell back to the
  // default would be noticed.
  PttApp app({settings::Settings{"https://voice.example.org", "key:F8"}});
  auto result = headless::invoke("main", "set_ptt_binding", json{{"token", c.token}});
  ASSERT_TRUE(result.answered);
  EXPECT_EQ(result.ok, c.ok);
  EXPECT_EQ(result.value, c.expected);

  // Asks again by command, so the answer to set and the binding really in force must agree.
  auto now = headless::invoke("main", "get_ptt_binding").value;
  if (c.ok) {
    EXPECT_EQ(now, c.expected);
    // The page gets the canonical token, not the one sent: " key : controlleft " arrives there as
    // key:Ctrl.
    EXPECT_EQ(app.evals(), Strings{snippets::bound(c.expected["token"].get<std::string>(),
                                                   c.expected["label"].get<std::string>())});
    ASSERT_TRUE(app.saved());
    EXPECT_EQ(settings::Settings::load(app.settings_path).ptt_binding, c.expected["token"]);
  } else {
    EXPECT_EQ(now, binding_result("key:F8", "Key F8"));
    EXPECT_TRUE(app.evals().empty());
    // A missing file proves something only once no save is pending.
    ASSERT_TRUE(app.saved());
    EXPECT_FALSE(std::filesystem::exists(app.settings_path));
  }
}

// The first token shows the clean-up: blanks around both parts go, and controlleft becomes Ctrl
// whatever its letter case. "key:" has no name and "F8" has no source before a colon, so both get
// the general message, while mouse:left is understood and refused with a reason of its own.
INSTANTIATE_TEST_SUITE_P(
    Tokens, SetBindingTest,
    testing::Values(SetCase{" key : controlleft ", binding_result("key:Ctrl", "Ctrl"), true},
                    SetCase{"mouse:2", binding_result("mouse:2", "Mouse side button 2"), true},
                    SetCase{"key:F8", binding_result("key:F8", "Key F8"), true},  // saved even when unchanged
                    SetCase{"mouse:left", "Mouse left/right/middle cannot be used as push-to-talk.", false},
                    SetCase{"key:", "That key/button could not be captured. Try another.", false},
                    SetCase{"F8", "That key/button could not be captured. Try another.", false}));

// No arguments at all and an object without the member count as missing; a member that is present
// but null is a type error instead.
TEST(Commands, SetWithoutUsableTokenArgumentIsRejectedBeforeAnything) {
  PttApp app;
  struct {
    json args;
    std::string reason;
  } cases[] = {{nullptr, "missing required key token"},
               {json::object({{"binding", "key:F8"}}), "missing required key token"},
               {json{{"token", 8}}, "expected a string, got number"},
               {json{{"token", nullptr}}, "expected a string, got null"},
               {json{{"token", json::array({"key:F8"})}}, "expected a string, got array"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto result = headless::invoke("main", "set_ptt_binding", c.args);
    ASSERT_TRUE(result.answered);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.value, "invalid args `token` for command `set_ptt_binding`: " + c.reason);
  }
  // One check after the loop covers all the cases, since any token that got through would have
  // replaced the default mouse:1.
  EXPECT_EQ(app.state().binding_token(), "mouse:1");
  EXPECT_TRUE(app.evals().empty());
  EXPECT_FALSE(std::filesystem::exists(app.settings_path));
}

TEST(Commands, StartCaptureToggles) {
  PttApp app;
  auto first = headless::invoke("main", "start_ptt_capture");
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.value, nullptr);
  EXPECT_TRUE(app.state().is_capturing());
  // Time alone does not end a capture. The second start still finds it running and cancels it,
  // with the plain kCancelled and not the timeout text.
  app.clock->advance(30s);
  auto second = headless::invoke("main", "start_ptt_capture");
  EXPECT_TRUE(second.ok);
  EXPECT_FALSE(app.state().is_capturing());
  EXPECT_EQ(app.evals(), (Strings{std::string(snippets::kCapturing), std::string(snippets::kCancelled)}));
}

TEST(Commands, SetDuringCaptureEndsItWithBoundOnly) {
  PttApp app;
  headless::invoke("main", "start_ptt_capture");
  auto result = headless::invoke("main", "set_ptt_binding", json{{"token", "key:F9"}});
  EXPECT_TRUE(result.ok);
  EXPECT_FALSE(app.state().is_capturing());
  // The bound call itself tells the page that the capture is over; no kCancelled may come with it.
  EXPECT_EQ(app.evals(), (Strings{std::string(snippets::kCapturing), snippets::bound("key:F9", "Key F9")}));
}

TEST(Commands, SetWhilePushingSendsBoundThenRelease) {
  PttApp app;
  // mouse:1 is the default binding, so this starts a push.
  ptt::handle_token(app.app(), "mouse:1", true);
  headless::invoke("main", "set_ptt_binding", json{{"token", "key:F9"}});
  EXPECT_FALSE(app.pressed());
  // Once key:F9 is bound, letting go of mouse:1 no longer matches the binding and would be passed
  // over. The change of binding therefore has to end the push itself, after it has announced the
  // new key.
  EXPECT_EQ(app.evals(), (Strings{std::string(snippets::kPress), snippets::bound("key:F9", "Key F9"),
                                  std::string(snippets::kRelease)}));
}

TEST(Commands, SaveFailureKeepsTheNewBindingAndIsReported) {
  PttApp app;
  // Writes a good file first, so that there is something to make read-only and to compare with
  // afterwards.
  ASSERT_TRUE(settings::Settings::defaults().save(app.settings_path).has_value());
  const std::string before = read_bytes(app.settings_path);
  std::filesystem::permissions(app.settings_path, std::filesystem::perms::owner_read);

  test_support::StderrCapture err;
  auto result = headless::invoke("main", "set_ptt_binding", json{{"token", "key:F8"}});
  EXPECT_TRUE(result.ok) << "a failed save does not reject the command";
  EXPECT_EQ(result.value, binding_result("key:F8", "Key F8"));
  // True here although the write failed: it says that the writer has finished, not that it
  // succeeded. The error text and the dialog are looked at after it.
  ASSERT_TRUE(app.saved());
  EXPECT_EQ(err.text(), "could not save push-to-talk binding: Permission denied\n");
  EXPECT_EQ(headless::wait_for_dialog_count(1).size(), 1u) << "said where the user sees it";
  // The failed save must leave the old file byte for byte as it was, neither cut short nor half
  // written.
  EXPECT_EQ(read_bytes(app.settings_path), before);

  // The binding works for the rest of the run.
  ptt::handle_token(app.app(), "key:F8", true);
  EXPECT_TRUE(app.pressed());
}

TEST(Commands, OtherNamesAreNotFound) {
  PttApp app;
  // Names are matched exactly: another letter case or a trailing blank makes an unknown command,
  // and the message repeats the name unchanged, blank included.
  for (std::string name : {"Get_ptt_binding", "GET_PTT_BINDING", "get_ptt_binding ", "plugin:window|show"}) {
    auto result = headless::invoke("main", name);
    ASSERT_TRUE(result.answered) << name;
    EXPECT_FALSE(result.ok) << name;
    EXPECT_EQ(result.value, "command " + name + " not found");
  }
}

}  // namespace
