#include "oauth/callback_listener.hpp"

#include <future>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "raw_client.hpp"

using namespace std::chrono_literals;

namespace {

// A wait running on its own thread, as on the sign-in worker.
struct RunningWait {
  std::uint16_t port = 0;
  std::future<platform::Result<oauth::Callback>> result;

  explicit RunningWait(std::chrono::milliseconds limit = 60s) {
    auto listener = oauth::LoopbackListener::bind();
    EXPECT_TRUE(listener.has_value());
    port = listener->port();
    result = std::async(std::launch::async, [l = std::move(*listener), limit]() mutable {
      return oauth::wait_for_callback(std::move(l), limit);
    });
  }

  // Ends the wait with a valid callback and returns its result.
  platform::Result<oauth::Callback> finish_with_valid_callback() {
    std::string answer = raw_client::exchange(port, "GET /callback?code=c&state=s&flow=f HTTP/1.1\r\n\r\n");
    EXPECT_EQ(answer, oauth::answer_bytes(oauth::STATUS_OK, oauth::MESSAGE_COMPLETE));
    return get();
  }

  platform::Result<oauth::Callback> get() {
    if (result.wait_for(30s) != std::future_status::ready) {
      ADD_FAILURE() << "the wait did not end";
      std::abort();
    }
    return result.get();
  }

  bool still_waiting() { return result.wait_for(0s) == std::future_status::timeout; }
};

std::string request(std::string_view target) { return "GET " + std::string(target) + " HTTP/1.1\r\nHost: x\r\n\r\n"; }

TEST(CallbackAnswer, ExactBytesAndContentLength) {
  const std::string page =
      "<!doctype html><meta charset=\"utf-8\"><title>Nuvra Parlora</title><body "
      "style=\"font-family:system-ui,sans-serif;margin:3rem;max-width:36rem\"><h1>Nuvra Parlora</h1><p>Not "
      "found.</p></body>";
  EXPECT_EQ(oauth::answer_bytes("404 Not Found", "Not found."),
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 186\r\n"
            "Connection: close\r\n\r\n" +
                page);
  EXPECT_EQ(page.size(), 186u);
}

TEST(CallbackAnswer, ContentLengthCountsBytesNotCharacters) {
  for (std::string_view message : {oauth::MESSAGE_COMPLETE, oauth::MESSAGE_CANCELLED, oauth::MESSAGE_MALFORMED,
                                   std::string_view("caf\xC3\xA9")}) {
    std::string answer = oauth::answer_bytes(oauth::STATUS_OK, message);
    auto head_end = answer.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos);
    std::string body = answer.substr(head_end + 4);
    EXPECT_THAT(answer, testing::HasSubstr("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"));
    EXPECT_THAT(body, testing::HasSubstr("<p>" + std::string(message) + "</p>"));
  }
}

struct RuleCase {
  const char* name;
  std::string request;
  std::string_view status;
  std::string_view message;
  // Either the error text or the three values.
  std::optional<std::string> error;
  oauth::Callback values;
};

class CallbackRules : public testing::TestWithParam<RuleCase> {};

TEST_P(CallbackRules, AnswerAndResult) {
  const auto& c = GetParam();
  RunningWait wait;
  EXPECT_EQ(raw_client::exchange(wait.port, c.request), oauth::answer_bytes(c.status, c.message));
  auto result = wait.get();
  if (c.error) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, *c.error);
  } else {
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(result->code, c.values.code);
    EXPECT_EQ(result->state, c.values.state);
    EXPECT_EQ(result->flow, c.values.flow);
  }
  // Whatever the outcome, the listener is gone.
  EXPECT_TRUE(raw_client::refused(wait.port));
}

using oauth::MESSAGE_CANCELLED;
using oauth::MESSAGE_COMPLETE;
using oauth::MESSAGE_MISSING_CODE;
using oauth::MESSAGE_MISSING_FLOW;
using oauth::MESSAGE_MISSING_STATE;
using oauth::STATUS_BAD_REQUEST;
using oauth::STATUS_OK;

INSTANTIATE_TEST_SUITE_P(
    Listener, CallbackRules,
    testing::Values(
        RuleCase{"Valid", request("/callback?code=c1&state=s1&flow=f1"), STATUS_OK, MESSAGE_COMPLETE, {}, {"c1", "s1", "f1"}},
        RuleCase{"NoQuery", request("/callback"), STATUS_BAD_REQUEST, MESSAGE_MISSING_CODE,
                 "callback did not include a code", {}},
        RuleCase{"ErrorWinsOverValidValues", request("/callback?code=c&state=s&flow=f&error=access_denied"),
                 STATUS_BAD_REQUEST, MESSAGE_CANCELLED, "provider returned error: access_denied", {}},
        RuleCase{"EmptyErrorStillCounts", request("/callback?error="), STATUS_BAD_REQUEST, MESSAGE_CANCELLED,
                 "provider returned error: ", {}},
        RuleCase{"ErrorValueNeverReachesThePage", request("/callback?error=%3Cscript%3Ex%3C%2Fscript%3E"),
                 STATUS_BAD_REQUEST, MESSAGE_CANCELLED, "provider returned error: <script>x</script>", {}},
        RuleCase{"MissingState", request("/callback?code=c&flow=f"), STATUS_BAD_REQUEST, MESSAGE_MISSING_STATE,
                 "callback did not include a state", {}},
        RuleCase{"MissingFlow", request("/callback?code=c&state=s"), STATUS_BAD_REQUEST, MESSAGE_MISSING_FLOW,
                 "callback did not include a flow", {}},
        RuleCase{"EmptyFlowIsPresent", request("/callback?code=c&state=s&flow="), STATUS_OK, MESSAGE_COMPLETE, {},
                 {"c", "s", ""}},
        RuleCase{"LastValueWins", request("/callback?code=1&state=s&code=2&flow=f"), STATUS_OK, MESSAGE_COMPLETE, {},
                 {"2", "s", "f"}},
        RuleCase{"FormDecoded", request("/callback?code=a+b%26c&state=%E2%9C%93&flow=x%3Dy"), STATUS_OK,
                 MESSAGE_COMPLETE, {}, {"a b&c", "\xE2\x9C\x93", "x=y"}},
        RuleCase{"InvalidUtf8Replaced", request("/callback?code=%FF&state=s&flow=f"), STATUS_OK, MESSAGE_COMPLETE, {},
                 {"\xEF\xBF\xBD", "s", "f"}},
        RuleCase{"RawUtf8InTarget", request("/callback?code=\xC3\xA9&state=s&flow=f"), STATUS_OK, MESSAGE_COMPLETE,
                 {}, {"\xC3\xA9", "s", "f"}},
        RuleCase{"FragmentIgnored", request("/callback?code=c&state=s&flow=f#frag"), STATUS_OK, MESSAGE_COMPLETE, {},
                 {"c", "s", "f"}},
        RuleCase{"BareLineFeedAndTabs", "GET\t/callback?code=c&state=s&flow=f \t HTTP/1.1\n\r\n\r\n", STATUS_OK,
                 MESSAGE_COMPLETE, {}, {"c", "s", "f"}},
        RuleCase{"NoProtocolVersion", "GET /callback?code=c&state=s&flow=f\r\n\r\n", STATUS_OK, MESSAGE_COMPLETE, {},
                 {"c", "s", "f"}},
        RuleCase{"PeerClosesWithoutBlankLine", "GET /callback?code=c&state=s&flow=f HTTP/1.1\r\nHost: x", STATUS_OK,
                 MESSAGE_COMPLETE, {}, {"c", "s", "f"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct HostileCase {
  const char* name;
  std::string bytes;
  std::string_view status;
  std::string_view message;
};

class HostileInput : public testing::TestWithParam<HostileCase> {};

// Each is answered and closed, and the wait goes on to accept a valid callback.
TEST_P(HostileInput, IsAnsweredAndTheWaitGoesOn) {
  const auto& c = GetParam();
  RunningWait wait;
  {
    auto connection = raw_client::Connection::open(wait.port);
    ASSERT_TRUE(connection.has_value());
    connection->send(c.bytes);
    EXPECT_EQ(connection->read_all(), oauth::answer_bytes(c.status, c.message));
  }
  EXPECT_TRUE(wait.still_waiting());
  auto result = wait.finish_with_valid_callback();
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->code, "c");
}

using oauth::MESSAGE_MALFORMED;
using oauth::MESSAGE_NOT_FOUND;
using oauth::STATUS_NOT_FOUND;

std::string big_head() {
  std::string head = "GET /favicon.ico HTTP/1.1\r\n";
  while (head.size() < 20 * 1024) head += "X-Filler: " + std::string(100, 'a') + "\r\n";
  return head + "\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Listener, HostileInput,
    testing::Values(
        HostileCase{"SiteIcon", request("/favicon.ico"), STATUS_NOT_FOUND, MESSAGE_NOT_FOUND},
        HostileCase{"TrailingSlash", request("/callback/?code=c&state=s&flow=f"), STATUS_NOT_FOUND, MESSAGE_NOT_FOUND},
        HostileCase{"CapitalC", request("/Callback?code=c&state=s&flow=f"), STATUS_NOT_FOUND, MESSAGE_NOT_FOUND},
        HostileCase{"Root", request("/"), STATUS_NOT_FOUND, MESSAGE_NOT_FOUND},
        HostileCase{"AbsoluteFormTarget", request("http://127.0.0.1/callback?code=c&state=s&flow=f"), STATUS_NOT_FOUND,
                    MESSAGE_NOT_FOUND},
        HostileCase{"UnparsableTarget", request(":99999/callback"), STATUS_NOT_FOUND, MESSAGE_NOT_FOUND},
        HostileCase{"Post", "POST /callback?code=c&state=s&flow=f HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
                    STATUS_BAD_REQUEST, MESSAGE_MALFORMED},
        HostileCase{"LowerCaseMethod", "get /callback?code=c&state=s&flow=f HTTP/1.1\r\n\r\n", STATUS_BAD_REQUEST,
                    MESSAGE_MALFORMED},
        HostileCase{"OneWord", "GET\r\n\r\n", STATUS_BAD_REQUEST, MESSAGE_MALFORMED},
        HostileCase{"EmptyLine", "\r\n\r\n", STATUS_BAD_REQUEST, MESSAGE_MALFORMED},
        HostileCase{"GarbageBytes", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\xff\xfe\r\n\r\n", 17),
                    STATUS_BAD_REQUEST, MESSAGE_MALFORMED},
        HostileCase{"HeadOverTheCap", big_head(), STATUS_NOT_FOUND, MESSAGE_NOT_FOUND},
        HostileCase{"NoLineFeedOverTheCap", std::string(20 * 1024, 'A'), STATUS_BAD_REQUEST, MESSAGE_MALFORMED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Listener, ConnectionThatSendsNothingIsAnsweredAfterTheReadLimit) {
  RunningWait wait;
  auto idle = raw_client::Connection::open(wait.port);
  ASSERT_TRUE(idle.has_value());
  // Answered once its 5-second read limit has run out.
  EXPECT_EQ(idle->read_all(30s), oauth::answer_bytes(oauth::STATUS_BAD_REQUEST, oauth::MESSAGE_MALFORMED));
  auto result = wait.finish_with_valid_callback();
  ASSERT_TRUE(result.has_value()) << result.error().message;
}

TEST(Listener, BurstOfConnectionsThatCloseAtOnce) {
  RunningWait wait;
  for (int i = 0; i < 40; ++i) {
    auto c = raw_client::Connection::open(wait.port);
    ASSERT_TRUE(c.has_value());
    if (i % 2) c->send("GARBAGE");
    // Closed without reading: the answer goes to a peer that is gone.
  }
  auto result = wait.finish_with_valid_callback();
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_TRUE(raw_client::refused(wait.port));
}

TEST(Listener, RequestSentInPieces) {
  RunningWait wait;
  auto c = raw_client::Connection::open(wait.port);
  ASSERT_TRUE(c.has_value());
  c->send("GET /call");
  c->send("back?code=c&state=s&flow=f HTTP/1.1\r\n");
  c->send("Host: x\r\n\r\n");
  EXPECT_EQ(c->read_all(), oauth::answer_bytes(oauth::STATUS_OK, oauth::MESSAGE_COMPLETE));
  auto result = wait.get();
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->flow, "f");
}

TEST(Listener, TimeLimitEndsTheWaitAndClosesThePort) {
  RunningWait wait(300ms);
  auto result = wait.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "timed out waiting for the browser sign-in");
  EXPECT_TRUE(raw_client::refused(wait.port));
}

}  // namespace
