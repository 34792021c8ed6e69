/*
 * Runs the loopback callback listener against raw TCP clients and checks both the bytes each peer
 * gets back and what ends the wait. RunningWait binds a port and moves the listener into
 * wait_for_callback on another thread, which leaves the test thread free to play the browser or a
 * hostile peer. The two tables split requests by effect: CallbackRules cases carry the expected
 * state and end the wait with values or an error, while HostileInput cases are answered and leave
 * it running. The other listener tests put silent, slow or many connections on the port and check
 * that the callback still gets through and that the time limit holds.
 */
#include "oauth/callback_listener.hpp"

#include <atomic>
#include <future>
#include <thread>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "raw_client.hpp"

using namespace std::chrono_literals;

namespace {

// One character keeps near misses easy to write: "t", "S", "ss" and the empty value in the hostile
// table each fail to match it in a different way.
constexpr char kState[] = "s";

// A wait for the state "s" running on its own thread, as on the sign-in worker.
struct RunningWait {
  // Copied out before the listener moves to the worker, because tests need it to connect and, once
  // the wait is over, to see that it refuses.
  std::uint16_t port = 0;
  // A future from std::async blocks in its destructor until the task ends, so a test that leaves
  // early on a failed ASSERT still sits out the rest of the time limit.
  std::future<platform::Result<oauth::Callback>> result;

  // Binds here and not on the worker, so the port number is settled when the constructor returns
  // and no test has to wait for the worker to report it.
  explicit RunningWait(std::chrono::milliseconds limit = 60s, std::string expected_state = kState) {
    auto listener = oauth::LoopbackListener::bind();
    // EXPECT, because gtest's fatal assertions cannot be used in a constructor.
    EXPECT_TRUE(listener.has_value());
    port = listener->port();
    // The lambda has to be mutable: its captures would otherwise be const and the listener could
    // not be moved on. Ownership ends with the wait_for_callback call, so no copy here can keep
    // the port open after it.
    result = std::async(std::launch::async, [l = std::move(*listener), limit, expected_state]() mutable {
      return oauth::wait_for_callback(std::move(l), expected_state, limit);
    });
  }

  // Ends the wait with a valid callback and returns its result.
  platform::Result<oauth::Callback> finish_with_valid_callback() {
    // Uses a fresh connection, so it also shows that the listener still accepts after whatever the
    // test did before.
    std::string answer = raw_client::exchange(port, "GET /callback?code=c&state=s&flow=f HTTP/1.1\r\n\r\n");
    EXPECT_EQ(answer, oauth::answer_bytes(oauth::kStatusOk, oauth::kMessageComplete));
    return get();
  }

  // Consumes the future, so it can be called once for each wait. Its 30 seconds are half the
  // default limit of 60, so a callback that failed to end the wait is reported before the
  // listener's own timeout could pass for a result.
  platform::Result<oauth::Callback> get() {
    if (result.wait_for(30s) != std::future_status::ready) {
      ADD_FAILURE() << "the wait did not end";
      // Leaving normally would run into the future's destructor, which blocks until the worker is
      // done.
      std::abort();
    }
    return result.get();
  }

  // A zero wait only polls and leaves the result in place for a later get().
  bool still_waiting() { return result.wait_for(0s) == std::future_status::timeout; }
};

// Puts the target in as it stands, with no encoding, so cases can send raw UTF-8, an absolute
// address or one that does not parse.
std::string request(std::string_view target) { return "GET " + std::string(target) + " HTTP/1.1\r\nHost: x\r\n\r\n"; }

TEST(CallbackAnswer, ExactBytesAndContentLength) {
  // Spelled out by hand, since the other tests build their expectations with answer_bytes itself
  // and would not notice a change in the page.
  const std::string page =
      "<!doctype html><meta charset=\"utf-8\"><title>Nuvra Parlora</title><body "
      "style=\"font-family:system-ui,sans-serif;margin:3rem;max-width:36rem\"><h1>Nuvra Parlora</h1><p>Not "
      "found.</p></body>";
  EXPECT_EQ(oauth::answer_bytes("404 Not Found", "Not found."),
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 186\r\n"
            "Connection: close\r\n\r\n" +
                page);
  // Checks the literal above: the 186 in the expected header is typed in and must be this page's
  // length in bytes.
  EXPECT_EQ(page.size(), 186u);
}

TEST(CallbackAnswer, ContentLengthCountsBytesNotCharacters) {
  for (std::string_view message : {oauth::kMessageComplete, oauth::kMessageCancelled, oauth::kMessageMalformed,
                                   std::string_view("caf\xC3\xA9")}) {
    // The last message is the telling one: its final character takes two bytes, so it is 5 bytes
    // for 4 characters and a count of characters would come out one short.
    std::string answer = oauth::answer_bytes(oauth::kStatusOk, message);
    auto head_end = answer.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos);
    std::string body = answer.substr(head_end + 4);
    // The line breaks on both sides pin the whole number, so 1860 could not pass for 186.
    EXPECT_THAT(answer, testing::HasSubstr("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"));
    EXPECT_THAT(body, testing::HasSubstr("<p>" + std::string(message) + "</p>"));
  }
}

// One request that ends the wait. The table fills these fields by position, so their order
// matters, and expected_state stands last so that cases can leave it out.
struct RuleCase {
  const char* name;
  std::string request;
  std::string_view status;
  std::string_view message;
  // Either the error text or the three values.
  std::optional<std::string> error;
  // Filled in the order code, state, flow, and compared only when no error is expected.
  oauth::Callback values;
  // FormDecoded is the case that overrides it: its state arrives with percent escapes and a plus
  // sign, and matches only if it is decoded before the comparison.
  std::string expected_state = kState;
};

// Names the case in test names and failures, the same in every build.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class CallbackRules : public testing::TestWithParam<RuleCase> {};

TEST_P(CallbackRules, AnswerAndResult) {
  const auto& c = GetParam();
  RunningWait wait(60s, c.expected_state);
  // Comparing the whole answer also proves what is absent: in ErrorValueNeverReachesThePage the
  // page must equal the fixed cancelled text, so nothing from the query can be in it.
  EXPECT_EQ(raw_client::exchange(wait.port, c.request), oauth::answer_bytes(c.status, c.message));
  auto result = wait.get();
  // {} in the table leaves the optional empty and selects the branch for success; an empty string
  // would instead be an expected error text.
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

using oauth::kMessageCancelled;
using oauth::kMessageComplete;
using oauth::kMessageMissingCode;
using oauth::kMessageMissingFlow;
using oauth::kMessageMissingState;
using oauth::kStatusBadRequest;
using oauth::kStatusOk;

// The table fixes which value counts. An error outranks a complete set of values, even when it is
// empty. A repeated key takes its last value, so "code=1&state=x&code=2&flow=f&state=s" gives code
// 2 and a matching state. A flow that is present but empty is accepted, while a missing one is an
// error. Each request carries the right state, as one without it would leave the wait running.
INSTANTIATE_TEST_SUITE_P(
    Listener, CallbackRules,
    testing::Values(
        RuleCase{"Valid", request("/callback?code=c1&state=s&flow=f1"), kStatusOk, kMessageComplete, {}, {"c1", "s", "f1"}},
        RuleCase{"ErrorWinsOverValidValues", request("/callback?code=c&state=s&flow=f&error=access_denied"),
                 kStatusBadRequest, kMessageCancelled, "provider returned error: access_denied", {}},
        RuleCase{"EmptyErrorStillCounts", request("/callback?error=&state=s"), kStatusBadRequest, kMessageCancelled,
                 "provider returned error: ", {}},
        RuleCase{"ErrorValueNeverReachesThePage", request("/callback?state=s&error=%3Cscript%3Ex%3C%2Fscript%3E"),
                 kStatusBadRequest, kMessageCancelled, "provider returned error: <script>x</script>", {}},
        RuleCase{"MissingCode", request("/callback?state=s&flow=f"), kStatusBadRequest, kMessageMissingCode,
                 "callback did not include a code", {}},
        RuleCase{"MissingFlow", request("/callback?code=c&state=s"), kStatusBadRequest, kMessageMissingFlow,
                 "callback did not include a flow", {}},
        RuleCase{"EmptyFlowIsPresent", request("/callback?code=c&state=s&flow="), kStatusOk, kMessageComplete, {},
                 {"c", "s", ""}},
        RuleCase{"LastValueWins", request("/callback?code=1&state=x&code=2&flow=f&state=s"), kStatusOk,
                 kMessageComplete, {}, {"2", "s", "f"}},
        RuleCase{"FormDecoded", request("/callback?code=a+b%26c&state=%E2%9C%93+x&flow=x%3Dy"), kStatusOk,
                 kMessageComplete, {}, {"a b&c", "\xE2\x9C\x93 x", "x=y"}, "\xE2\x9C\x93 x"},
        RuleCase{"InvalidUtf8Replaced", request("/callback?code=%FF&state=s&flow=f"), kStatusOk, kMessageComplete, {},
                 {"\xEF\xBF\xBD", "s", "f"}},
        RuleCase{"RawUtf8InTarget", request("/callback?code=\xC3\xA9&state=s&flow=f"), kStatusOk, kMessageComplete,
                 {}, {"\xC3\xA9", "s", "f"}},
        RuleCase{"FragmentIgnored", request("/callback?code=c&state=s&flow=f#frag"), kStatusOk, kMessageComplete, {},
                 {"c", "s", "f"}},
        RuleCase{"BareLineFeedAndTabs", "GET\t/callback?code=c&state=s&flow=f \t HTTP/1.1\n\r\n\r\n", kStatusOk,
                 kMessageComplete, {}, {"c", "s", "f"}},
        RuleCase{"NoProtocolVersion", "GET /callback?code=c&state=s&flow=f\r\n\r\n", kStatusOk, kMessageComplete, {},
                 {"c", "s", "f"}},
        RuleCase{"PeerClosesWithoutBlankLine", "GET /callback?code=c&state=s&flow=f HTTP/1.1\r\nHost: x", kStatusOk,
                 kMessageComplete, {}, {"c", "s", "f"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Holds no expected result, because such a request must not produce one.
struct HostileCase {
  const char* name;
  // The whole stream to send, which need not be a request at all. Data with zero bytes needs an
  // explicit length, as the 17 in GarbageBytes; from a plain literal the string would stop at the
  // first zero.
  std::string bytes;
  std::string_view status;
  std::string_view message;
};

// Names the case in test names and failures, the same in every build.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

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
  // A wait ended by the hostile request would have a ready future here. The valid callback that
  // follows adds that the listener still accepts and parses.
  EXPECT_TRUE(wait.still_waiting());
  auto result = wait.finish_with_valid_callback();
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->code, "c");
}

using oauth::kMessageMalformed;
using oauth::kMessageStateMismatch;
using oauth::kMessageNotFound;
using oauth::kStatusNotFound;

std::string big_head() {
  // Starts with a well formed request line of 27 bytes. Each filler line adds 112, so the loop
  // stops after 183 of them at 20523 bytes, just past the 20480 it aims for.
  std::string head = "GET /favicon.ico HTTP/1.1\r\n";
  while (head.size() < 20 * 1024) head += "X-Filler: " + std::string(100, 'a') + "\r\n";
  return head + "\r\n";
}

// The expected pages show what is judged first. A wrong method or a broken request line is
// malformed whatever the query holds. "/favicon.ico" has no state either, yet gets "Not found", so
// the path is judged before the state. RightStateThenWrongOne follows the rule that the last value
// wins: "t" replaces "s" and the callback no longer matches. HeadOverTheCap still gets the answer
// for its request line, while NoLineFeedOverTheCap never completes one.
INSTANTIATE_TEST_SUITE_P(
    Listener, HostileInput,
    testing::Values(
        HostileCase{"SiteIcon", request("/favicon.ico"), kStatusNotFound, kMessageNotFound},
        // A callback without the flow's state, success or error, neither ends
        // the wait nor is told the sign-in completed.
        HostileCase{"CallbackWithoutQuery", request("/callback"), kStatusBadRequest, kMessageMissingState},
        HostileCase{"ForgedErrorWithoutState", request("/callback?error=x%0Anative+sign-in+failed%3A+forged"),
                    kStatusBadRequest, kMessageMissingState},
        HostileCase{"ErrorWithWrongState", request("/callback?error=access_denied&state=t"), kStatusBadRequest,
                    kMessageStateMismatch},
        HostileCase{"SuccessWithWrongState", request("/callback?code=c&state=t&flow=f"), kStatusBadRequest,
                    kMessageStateMismatch},
        HostileCase{"StateInOtherCase", request("/callback?code=c&state=S&flow=f"), kStatusBadRequest,
                    kMessageStateMismatch},
        HostileCase{"StateWithMore", request("/callback?code=c&state=ss&flow=f"), kStatusBadRequest,
                    kMessageStateMismatch},
        HostileCase{"EmptyState", request("/callback?code=c&state=&flow=f"), kStatusBadRequest,
                    kMessageStateMismatch},
        HostileCase{"RightStateThenWrongOne", request("/callback?code=c&state=s&flow=f&state=t"), kStatusBadRequest,
                    kMessageStateMismatch},
        HostileCase{"TrailingSlash", request("/callback/?code=c&state=s&flow=f"), kStatusNotFound, kMessageNotFound},
        HostileCase{"CapitalC", request("/Callback?code=c&state=s&flow=f"), kStatusNotFound, kMessageNotFound},
        HostileCase{"Root", request("/"), kStatusNotFound, kMessageNotFound},
        HostileCase{"AbsoluteFormTarget", request("http://127.0.0.1/callback?code=c&state=s&flow=f"), kStatusNotFound,
                    kMessageNotFound},
        HostileCase{"UnparsableTarget", request(":99999/callback"), kStatusNotFound, kMessageNotFound},
        HostileCase{"Post", "POST /callback?code=c&state=s&flow=f HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
                    kStatusBadRequest, kMessageMalformed},
        HostileCase{"LowerCaseMethod", "get /callback?code=c&state=s&flow=f HTTP/1.1\r\n\r\n", kStatusBadRequest,
                    kMessageMalformed},
        HostileCase{"OneWord", "GET\r\n\r\n", kStatusBadRequest, kMessageMalformed},
        HostileCase{"EmptyLine", "\r\n\r\n", kStatusBadRequest, kMessageMalformed},
        HostileCase{"GarbageBytes", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\xff\xfe\r\n\r\n", 17),
                    kStatusBadRequest, kMessageMalformed},
        HostileCase{"HeadOverTheCap", big_head(), kStatusNotFound, kMessageNotFound},
        HostileCase{"NoLineFeedOverTheCap", std::string(20 * 1024, 'A'), kStatusBadRequest, kMessageMalformed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Listener, ConnectionThatSendsNothingIsAnsweredAfterTheReadLimit) {
  RunningWait wait;
  auto idle = raw_client::Connection::open(wait.port);
  ASSERT_TRUE(idle.has_value());
  // Answered once its 5-second read limit has run out.
  EXPECT_EQ(idle->read_all(30s), oauth::answer_bytes(oauth::kStatusBadRequest, oauth::kMessageMalformed));
  // The limit that ran out belonged to the one connection; the wait has its own of 60 seconds and
  // still takes a callback.
  auto result = wait.finish_with_valid_callback();
  ASSERT_TRUE(result.has_value()) << result.error().message;
}

TEST(Listener, BurstOfConnectionsThatCloseAtOnce) {
  RunningWait wait;
  // Twenty connections close with nothing sent and twenty after an unfinished request line. On
  // POSIX systems, writing to a connection the peer has reset raises SIGPIPE unless that is
  // suppressed, so surviving the loop is part of the test.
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
  // The split falls inside the path, so a listener that parsed after its first read would see "GET
  // /call". TCP keeps no message boundaries and may join the pieces again, so the test has to pass
  // either way.
  c->send("GET /call");
  c->send("back?code=c&state=s&flow=f HTTP/1.1\r\n");
  c->send("Host: x\r\n\r\n");
  EXPECT_EQ(c->read_all(), oauth::answer_bytes(oauth::kStatusOk, oauth::kMessageComplete));
  auto result = wait.get();
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->flow, "f");
}

// Sends one byte to each of its connections every 100 ms until it goes away.
class Trickle {
 public:
  // Keeps a reference to the vector, which must outlive this object and must not be touched while
  // the thread runs. Tests declare the Trickle after the vector, so it is destroyed, and its
  // thread joined, first.
  explicit Trickle(std::vector<raw_client::Connection>& connections)
      : thread_([this, &connections] {
          while (!stop_) {
            // No line feed is ever sent, so the request stays unfinished while the peer never
            // falls silent. The result of send is ignored, since the listener may close these
            // connections while the thread is still writing.
            for (auto& c : connections) c.send("a");
            std::this_thread::sleep_for(100ms);
          }
        }) {}
  ~Trickle() {
    // Must come before the join, which would otherwise never return. The thread notices after its
    // current round, so the join takes about one 100 ms pause.
    stop_ = true;
    thread_.join();
  }

 private:
  // Has to be declared before thread_: members are initialized in that order, and the thread reads
  // this flag as soon as it starts.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Keeps the order of opening, so front() is the oldest connection. A failed open is recorded and
// skipped, which leaves the vector shorter than count.
std::vector<raw_client::Connection> open_connections(std::uint16_t port, std::size_t count) {
  std::vector<raw_client::Connection> connections;
  for (std::size_t i = 0; i < count; ++i) {
    auto c = raw_client::Connection::open(port);
    EXPECT_TRUE(c.has_value());
    if (c) connections.push_back(std::move(*c));
  }
  return connections;
}

// Well under one 5-second read limit: served one after another, the peers
// ahead of the callback would hold it up for minutes.
constexpr auto kPromptly = 4s;

TEST(Listener, SlowAndIdlePeersDoNotHoldUpTheCallback) {
  RunningWait wait;
  // Together with the slow ones this puts 40 peers ahead of the callback. At 5 seconds each,
  // serving them in turn would take about 200 seconds, against the 4 allowed.
  auto idle = open_connections(wait.port, 20);
  auto slow = open_connections(wait.port, 20);
  Trickle trickle(slow);

  auto callback = raw_client::Connection::open(wait.port);
  ASSERT_TRUE(callback.has_value());
  callback->send("GET /callback?code=c&state=s&flow=f HTTP/1.1\r\n\r\n");
  EXPECT_EQ(callback->read_all(kPromptly), oauth::answer_bytes(oauth::kStatusOk, oauth::kMessageComplete));
  // Fetched before the idle peers are read, so that the wait is known to be over. A peer whose own
  // 5 seconds had run out would have received the malformed page and not an empty stream.
  auto result = wait.get();
  ASSERT_TRUE(result.has_value()) << result.error().message;
  // The others were still being read when the wait ended: closed unanswered.
  for (auto& c : idle) EXPECT_EQ(c.read_all(5s), "");
}

TEST(Listener, ACrowdOfIdlePeersCannotShutTheBrowserOut) {
  RunningWait wait;
  // Takes up the listener's whole connection limit, so the browser's connection is one too many
  // and an older one has to give way.
  auto idle = open_connections(wait.port, oauth::kCallbackConnectionLimit);
  auto callback = raw_client::Connection::open(wait.port);
  ASSERT_TRUE(callback.has_value());
  callback->send("GET /callback?code=c&state=s&flow=f HTTP/1.1\r\n\r\n");
  // Four seconds is less than the read limit, so an answer in that time cannot be put down to an
  // idle peer, opened just before, running out of time.
  EXPECT_EQ(callback->read_all(kPromptly), oauth::answer_bytes(oauth::kStatusOk, oauth::kMessageComplete));
  ASSERT_TRUE(wait.get().has_value());
  // The one held longest made room and was answered with what it had sent.
  EXPECT_EQ(idle.front().read_all(5s), oauth::answer_bytes(oauth::kStatusBadRequest, oauth::kMessageMalformed));
}

TEST(Listener, TimeLimitHoldsWhileAPeerIsStillSending) {
  RunningWait wait(500ms);
  auto slow = open_connections(wait.port, 1);
  Trickle trickle(slow);
  // Waits on the future directly, since get() would allow 30 seconds. The bound lies below the
  // 5-second read limit, so a wait that ended only once the slow peer's reading was given up would
  // fail here.
  ASSERT_EQ(wait.result.wait_for(kPromptly), std::future_status::ready) << "the wait outlived its time limit";
  auto result = wait.result.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "timed out waiting for the browser sign-in");
}

TEST(Listener, TimeLimitEndsTheWaitAndClosesThePort) {
  RunningWait wait(300ms);
  auto result = wait.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "timed out waiting for the browser sign-in");
  EXPECT_TRUE(raw_client::refused(wait.port));
}

}  // namespace
