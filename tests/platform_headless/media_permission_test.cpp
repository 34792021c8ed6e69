/*
 * Checks how requests for microphone, camera and screen are decided, at two levels. The table
 * calls decide_media_request directly and compares its Grant, Deny or Ask. The window tests send
 * the same kind of request to the "main" window of a running headless app, where an Ask becomes a
 * dialog whose answer is scripted. The app runs on its own thread and shares the headless
 * backend's state with the test, so an answer has to be queued, or the dialogs held, before the
 * request that needs it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <ostream>
#include <string>

#include "../../platform/common/media_permission.hpp"
#include "platform/headless.hpp"
#include "running_app.hpp"

namespace headless = platform::headless;
using platform::MediaDecision;
using platform::MediaRequest;
using testing::HasSubstr;

namespace {

// Carries a path on purpose: kOrigin has none, so a grant for it shows that the path takes no part
// in the comparison.
constexpr const char* kServiceUrl = "http://127.0.0.1:8123/parlora";

// The flags are positional and easy to swap: make_request(kOrigin, true, false, false, true) is a
// screen request from the top document, and a sixth argument sets `other`.
MediaRequest make_request(std::string origin, bool top, bool mic, bool camera = false,
                          bool screen = false, bool other = false) {
  MediaRequest request;
  request.origin = std::move(origin);
  request.top_document = top;
  request.microphone = mic;
  request.camera = camera;
  request.screen = screen;
  request.other = other;
  return request;
}

// One row of the table. The service URL belongs to the row because some rows need https or a
// string that is no URL. The name becomes part of the test's name, so it must be unique and made
// of letters, digits or underscores.
struct RuleCase {
  const char* name;
  const char* service_url;
  MediaRequest request;
  MediaDecision expected;
};

// Names the case in test names and failures, the same in every build.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class MediaRuleTest : public testing::TestWithParam<RuleCase> {};

TEST_P(MediaRuleTest, Decides) {
  const auto& c = GetParam();
  EXPECT_EQ(platform::decide_media_request(c.service_url, c.request), c.expected);
}

// Initialised from a literal, so it is already set when the table below is built.
const char* kOrigin = "http://127.0.0.1:8123";

// A grant takes the microphone alone, the top document and the service's own scheme, host and
// port. An upper-case host with ":443" matches an https service URL that spells out no port, while
// port 8124 against 8123 is refused. Camera or screen under the same conditions gives Ask, also
// when the microphone comes along. A frame, a foreign or unusable origin, an `other` feature or an
// empty request gives Deny, even if the microphone part alone would have passed.
INSTANTIATE_TEST_SUITE_P(
    Rules, MediaRuleTest,
    testing::Values(
        RuleCase{"MicFromTheTopDocument", kServiceUrl, make_request(kOrigin, true, true),
                 MediaDecision::Grant},
        RuleCase{"MicOriginGivenAsAPageUrl", kServiceUrl,
                 make_request("http://127.0.0.1:8123/parlora/room?x=1", true, true), MediaDecision::Grant},
        RuleCase{"MicOriginWithTheDefaultPortSpelledOut", "https://parlora.example/parlora",
                 make_request("https://PARLORA.example:443/", true, true), MediaDecision::Grant},
        RuleCase{"MicFromASameOriginFrame", kServiceUrl, make_request(kOrigin, false, true),
                 MediaDecision::Deny},
        RuleCase{"MicFromAnotherPort", kServiceUrl, make_request("http://127.0.0.1:8124", true, true),
                 MediaDecision::Deny},
        RuleCase{"MicFromAnotherScheme", "https://parlora.example/parlora",
                 make_request("http://parlora.example", true, true), MediaDecision::Deny},
        RuleCase{"MicFromASubdomain", "https://parlora.example/parlora",
                 make_request("https://evil.parlora.example", true, true), MediaDecision::Deny},
        RuleCase{"MicFromAHostThatOnlyStartsLikeTheService", "https://parlora.example/parlora",
                 make_request("https://parlora.example.evil.test", true, true), MediaDecision::Deny},
        RuleCase{"MicWithNoOrigin", kServiceUrl, make_request("", true, true), MediaDecision::Deny},
        RuleCase{"MicFromAnOpaqueOrigin", kServiceUrl, make_request("null", true, true),
                 MediaDecision::Deny},
        RuleCase{"MicFromADataDocument", kServiceUrl,
                 make_request("data:text/html,<p>x", true, true), MediaDecision::Deny},
        RuleCase{"ServiceUrlThatIsNoUrl", "not a url", make_request(kOrigin, true, true),
                 MediaDecision::Deny},
        RuleCase{"CameraFromTheTopDocument", kServiceUrl, make_request(kOrigin, true, false, true),
                 MediaDecision::Ask},
        RuleCase{"ScreenFromTheTopDocument", kServiceUrl,
                 make_request(kOrigin, true, false, false, true), MediaDecision::Ask},
        RuleCase{"MicAndCameraTogether", kServiceUrl, make_request(kOrigin, true, true, true),
                 MediaDecision::Ask},
        RuleCase{"CameraFromAFrame", kServiceUrl, make_request(kOrigin, false, false, true),
                 MediaDecision::Deny},
        RuleCase{"CameraFromAnotherOrigin", kServiceUrl,
                 make_request("https://elsewhere.example", true, false, true), MediaDecision::Deny},
        RuleCase{"AnotherFeature", kServiceUrl,
                 make_request(kOrigin, true, false, false, false, true), MediaDecision::Deny},
        RuleCase{"MicTogetherWithAnotherFeature", kServiceUrl,
                 make_request(kOrigin, true, true, false, false, true), MediaDecision::Deny},
        RuleCase{"NothingAtAll", kServiceUrl, make_request(kOrigin, true, false),
                 MediaDecision::Deny}),
    [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// The rules as a window applies them: questions go to the platform's dialog.
class MediaPermissionWindowTest : public HeadlessTest {
 protected:
  // The base goes first: its reset must not hit an app that is already running.
  void SetUp() override {
    HeadlessTest::SetUp();
    platform::Builder builder;
    builder.setup([](const platform::AppHandle& app) -> platform::Result<> {
      auto window = app.create_window(window_config("main", kServiceUrl));
      // Handing the error on makes setup fail, so a missing window shows up in wait_ready and not
      // as odd answers later.
      if (!window) return std::unexpected(window.error());
      return {};
    });
    // Built in place because RunningApp can be neither copied nor moved.
    running_.emplace(std::move(builder));
    // The window exists once setup has succeeded; a request sent earlier could find none.
    running_->wait_ready();
  }
  // The app is ended and its thread joined before the base resets the backend that thread uses.
  void TearDown() override {
    running_.reset();
    HeadlessTest::TearDown();
  }

  // An empty result equals neither true nor false, so a request that got no answer fails either
  // comparison in the tests.
  std::optional<bool> ask(const MediaRequest& request) {
    return headless::request_media("main", request);
  }

  // Optional so that the app can start after the reset in SetUp and end before the one in
  // TearDown.
  std::optional<RunningApp> running_;
};

// No answer is queued here, and the empty dialog list at the end proves that the five requests
// were settled by the rules alone.
TEST_F(MediaPermissionWindowTest, MicrophoneIsGrantedAndOthersRefusedWithoutAQuestion) {
  EXPECT_EQ(ask(make_request(kOrigin, true, true)), true);
  EXPECT_EQ(ask(make_request(kOrigin, false, true)), false);
  EXPECT_EQ(ask(make_request(kOrigin, false, false, true)), false);
  EXPECT_EQ(ask(make_request("http://127.0.0.1:9", true, false, true)), false);
  EXPECT_EQ(ask(make_request(kOrigin, true, false, false, false, true)), false);
  EXPECT_TRUE(headless::dialogs().empty());
}

// A single yes is queued for two camera requests, so the second can succeed only on the kept
// answer.
TEST_F(MediaPermissionWindowTest, CameraYesIsAskedOnceOffTheMainThreadAndKept) {
  headless::queue_answers({true});
  EXPECT_EQ(ask(make_request(kOrigin, true, false, true)), true);
  EXPECT_EQ(ask(make_request(kOrigin, true, true, true)), true);  // camera with the microphone

  auto shown = headless::dialogs();
  // Stops here on a wrong count, since the lines below index into the list.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, headless::DialogRecord::Kind::Question);
  EXPECT_THAT(shown[0].text, HasSubstr("http://127.0.0.1:8123 wants to use your camera"));
  // A web view's permission event must not wait in a modal loop.
  EXPECT_NE(shown[0].thread, headless::main_thread_id());

  // The screen is a question of its own.
  headless::queue_answers({false});
  EXPECT_EQ(ask(make_request(kOrigin, true, false, false, true)), false);
  shown = headless::dialogs();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_THAT(shown[1].text, HasSubstr("your screen"));
}

// The one queued no serves three requests. Asking for camera and microphone together is refused as
// a whole, yet the microphone alone is still granted, and the dialog count stays at one.
TEST_F(MediaPermissionWindowTest, CameraNoIsKeptAndLeavesTheMicrophoneAlone) {
  headless::queue_answers({false});
  EXPECT_EQ(ask(make_request(kOrigin, true, false, true)), false);
  EXPECT_EQ(ask(make_request(kOrigin, true, false, true)), false);
  EXPECT_EQ(ask(make_request(kOrigin, true, true, true)), false);
  EXPECT_EQ(ask(make_request(kOrigin, true, true)), true);
  EXPECT_EQ(headless::dialogs().size(), 1u);
}

// Differs from the kept-answer tests in that no answer exists yet when the second request arrives:
// it has to join the open question instead of opening another.
TEST_F(MediaPermissionWindowTest, RequestsWhileTheQuestionIsOpenShareItsAnswer) {
  headless::hold_dialogs(true);
  // Asynchronous because a held dialog would keep a plain ask() from returning.
  auto first = headless::request_media_async("main", make_request(kOrigin, true, false, true));
  auto second = headless::request_media_async("main", make_request(kOrigin, true, true, true));
  ASSERT_TRUE(headless::wait_for_open_dialog());
  // The main loop goes on meanwhile: the microphone is answered at once,
  // after both camera requests have reached the window.
  EXPECT_EQ(ask(make_request(kOrigin, true, true)), true);
  // A zero wait merely polls: the camera request must still be pending while the microphone has
  // its answer.
  EXPECT_EQ(first.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_TRUE(headless::dismiss_dialog(true));
  // Checked before get(), which would otherwise block the test for good if an answer were lost.
  ASSERT_EQ(first.wait_for(headless::kDefaultTimeout), std::future_status::ready);
  ASSERT_EQ(second.wait_for(headless::kDefaultTimeout), std::future_status::ready);
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  EXPECT_EQ(headless::dialogs().size(), 1u);
}

}  // namespace
