#include "net/http_client.hpp"

#include <atomic>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "http_test_server.hpp"
#include "net/test_trust.hpp"
#include "tls_test_server.hpp"
#include "refusing_port.hpp"

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing_http::Exchange;
using testing_http::HttpTestServer;
using testing_http::ReceivedRequest;

namespace {

// Generous: only the time-limit test relies on a limit firing.
constexpr auto kLimit = 20s;
// The cap for tests that are not about body size; those that probe the cap pass a small limit of
// their own.
constexpr std::size_t kMax = net::kDefaultMaxBody;

TEST(HttpClient, GetReturnsStatusBodyAndContentLengthAndSendsHeaders) {
  HttpTestServer server([](const ReceivedRequest&, Exchange& ex) { ex.reply(200, "hello body"); });
  auto r = net::get(server.base_url() + "/path?q=1", kLimit, kMax, {{"Accept", "application/json"}});
  // The text after << is evaluated only when the assertion fails, so error() is read only if there
  // is an error to read.
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->head.status, 200);
  EXPECT_EQ(r->body, "hello body");
  // The length is kept as the header's text, not as a number, and is optional. The server derived
  // it from the 10 bytes of "hello body".
  EXPECT_EQ(r->head.content_length, "10");
  // No wait is needed before looking: the server records a request before it runs the handler, so
  // a client that has its answer finds the request listed.
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].target, "/path?q=1");
  EXPECT_EQ(reqs[0].header("Accept"), "application/json");
}

TEST(HttpClient, ErrorStatusKeepsStatusAndBody) {
  // The spaces in front and the newline at the end are there to show that an error body comes back
  // untrimmed.
  HttpTestServer server([](const ReceivedRequest&, Exchange& ex) { ex.reply(503, "  down for maintenance \n"); });
  auto r = net::get(server.base_url() + "/", kLimit, kMax);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, net::Failure::Kind::Status);
  EXPECT_EQ(r.error().status, 503);
  EXPECT_EQ(r.error().body, "  down for maintenance \n");
  EXPECT_THAT(r.error().message, HasSubstr("503"));
}

// An error status without a body is still a Status error. The body is then an empty string, and
// the kind does not depend on there being any text to show.
TEST(HttpClient, ErrorStatusWithEmptyBody) {
  HttpTestServer server([](const ReceivedRequest&, Exchange& ex) { ex.reply(404, ""); });
  auto r = net::get(server.base_url() + "/", kLimit, kMax);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, net::Failure::Kind::Status);
  EXPECT_EQ(r.error().status, 404);
  EXPECT_EQ(r.error().body, "");
}

TEST(HttpClient, TimeLimitCoversTheWholeExchange) {
  // The head arrives at once; the body never does.
  HttpTestServer server([](const ReceivedRequest&, Exchange& ex) {
    // The head promises 100 bytes and only the 7 of "partial" follow, so the client still waits
    // for 93 when the limit fires.
    ex.write_raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
    // Keeps the connection open. Returning here would close it, and the client would see a body
    // cut short instead of a timeout.
    ex.stall();
  });
  auto r = net::get(server.base_url() + "/", 300ms, kMax);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, net::Failure::Kind::Transport);
  EXPECT_THAT(r.error().message, HasSubstr("Timeout was reached"));
  EXPECT_THAT(r.error().message, HasSubstr("timed out after"));
  // Together with the next test this pins the flag: true once the head is in and the body is under
  // way, false when the limit fires before any head.
  EXPECT_TRUE(r.error().while_reading_body);
}

TEST(HttpClient, TimeLimitWhileWaitingForTheHead) {
  HttpTestServer server([](const ReceivedRequest&, Exchange& ex) { ex.stall(); });
  // The limit has to cover the wait for the first byte too, here after a POST whose body has
  // already been sent.
  auto r = net::post(server.base_url() + "/x", "{}", "application/json", 300ms, kMax);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, net::Failure::Kind::Transport);
  EXPECT_THAT(r.error().message, HasSubstr("Timeout was reached"));
  EXPECT_FALSE(r.error().while_reading_body);
}

TEST(HttpClient, StreamsTheBodyBlockByBlockAsItArrives) {
  // Written by the client's callback on the test thread and read by the handler on a server
  // thread, hence atomic.
  std::atomic<bool> first_block_seen{false};
  HttpTestServer* srv = nullptr;
  const std::string part1(5000, 'a');
  const std::string part2(7000, 'b');
  HttpTestServer server([&](const ReceivedRequest&, Exchange& ex) {
    // 12000 is the sum of both parts, 5000 and 7000. It must match exactly, or the transfer would
    // end short or drop bytes.
    ex.write_raw("HTTP/1.1 200 OK\r\nContent-Length: 12000\r\nConnection: close\r\n\r\n");
    ex.write_raw(part1);
    // The rest only once the client has handed on what it got so far: a
    // client that buffered the whole body would stall here until the limit.
    ex.wait_for([&] { return first_block_seen.load(); });
    ex.write_raw(part2);
  });
  srv = &server;
  std::optional<net::Head> head;
  std::string received;
  int blocks = 0;
  bool head_before_blocks = true;
  net::Request req;
  req.url = server.base_url() + "/big";
  req.time_limit = kLimit;
  auto r = net::fetch_streamed(
      req, [&](const net::Head& h) { head = h; },
      [&](std::string_view block) {
        // Records a block that arrives before the head. The check happens here because afterwards
        // the order could no longer be told.
        if (!head) head_before_blocks = false;
        ++blocks;
        received.append(block);
        // The first 5000 bytes may come in several blocks, so the running total decides, not the
        // first call. The flag is set before notify(), since the woken handler tests it at once,
        // and it also keeps this branch from running twice.
        if (received.size() >= part1.size() && !first_block_seen) {
          first_block_seen = true;
          srv->notify();
        }
        return true;
      });
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_TRUE(head_before_blocks);
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->content_length, "12000");
  EXPECT_EQ(r->head.content_length, "12000");
  // One block cannot hold everything: part2 is sent only after all of part1 went through the
  // callback. The exact number depends on how the network splits the bytes, so only the lower
  // bound is checked.
  EXPECT_GE(blocks, 2);
  EXPECT_EQ(received, part1 + part2);
  // Bytes handed to the callback are not also collected in the result.
  EXPECT_TRUE(r->body.empty());
}

// With an error status neither callback runs. The body goes into the error as it does for
// net::get, so a receiver that writes blocks to a file, say, does not end up with an error page in
// it.
TEST(HttpClient, StreamedErrorStatusIsCollectedNotStreamed) {
  HttpTestServer server([](const ReceivedRequest&, Exchange& ex) { ex.reply(500, "broken"); });
  bool head_called = false, block_called = false;
  net::Request req;
  req.url = server.base_url() + "/";
  req.time_limit = kLimit;
  auto r = net::fetch_streamed(
      req, [&](const net::Head&) { head_called = true; },
      [&](std::string_view) {
        block_called = true;
        return true;
      });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, net::Failure::Kind::Status);
  EXPECT_EQ(r.error().status, 500);
  EXPECT_EQ(r.error().body, "broken");
  EXPECT_FALSE(head_called);
  EXPECT_FALSE(block_called);
}

TEST(HttpClient, ReceiverCanStopTheTransfer) {
  HttpTestServer server([](const ReceivedRequest&, Exchange& ex) { ex.reply(200, std::string(100000, 'x')); });
  net::Request req;
  req.url = server.base_url() + "/";
  req.time_limit = kLimit;
  // The head callback may be left empty. Returning false from the block callback ends the
  // transfer, and the result is Aborted rather than Transport, so a caller can tell its own stop
  // from a network failure.
  auto r = net::fetch_streamed(req, {}, [](std::string_view) { return false; });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, net::Failure::Kind::Aborted);
}

TEST(HttpClient, EmptyBodyStillDeliversTheHead) {
  // Written raw because reply() would add "Content-Length: 0", and the last check needs a head
  // without that header.
  HttpTestServer server([](const ReceivedRequest&, Exchange& ex) { ex.write_raw("HTTP/1.1 204 No Content\r\n\r\n"); });
  std::optional<net::Head> head;
  net::Request req;
  req.url = server.base_url() + "/";
  req.time_limit = kLimit;
  // No block arrives here, so the head callback cannot depend on the first block to trigger it.
  auto r = net::fetch_streamed(req, [&](const net::Head& h) { head = h; }, [](std::string_view) { return true; });
  ASSERT_TRUE(r.has_value()) << r.error().message;
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->status, 204);
  EXPECT_FALSE(head->content_length.has_value());
}

TEST(HttpClient, PostSendsBodyAndContentType) {
  HttpTestServer server([](const ReceivedRequest&, Exchange& ex) { ex.reply(200, R"({"ok":true})"); });
  const std::string body = R"({"code":"c","code_verifier":"v","state":"s"})";
  auto r = net::post(server.base_url() + "/exchange", body, "application/json", kLimit, kMax);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->body, R"({"ok":true})");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/exchange");
  EXPECT_EQ(reqs[0].body, body);
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
  // The test server does not send an interim "100 Continue", so a client that announced Expect
  // would first wait for one before sending its body.
  EXPECT_FALSE(reqs[0].header("Expect").has_value());
}

TEST(HttpClient, GetFollowsRedirectsAndReportsTheFinalHead) {
  // The redirect has a body of its own, which must not leak into the result: the client has to
  // return "final", not "movedfinal".
  HttpTestServer server([](const ReceivedRequest& req, Exchange& ex) {
    if (req.target == "/old")
      ex.reply(302, "moved", {{"Location", "/new"}});
    else
      ex.reply(200, "final");
  });
  auto r = net::get(server.base_url() + "/old", kLimit, kMax);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->head.status, 200);
  EXPECT_EQ(r->body, "final");
  EXPECT_EQ(r->head.content_length, "5");
}

// A redirect answer to a POST is handed back as a success with status 302, leaving the decision to
// the caller. The request count shows that nothing was sent to the new location.
TEST(HttpClient, PostDoesNotFollowRedirects) {
  HttpTestServer server([](const ReceivedRequest&, Exchange& ex) { ex.reply(302, "", {{"Location", "/elsewhere"}}); });
  auto r = net::post(server.base_url() + "/x", "a", "text/plain", kLimit, kMax);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->head.status, 302);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpClient, RedirectLoopIsBounded) {
  // The target redirects to itself, so only the client's own bound ends the exchange.
  HttpTestServer server([](const ReceivedRequest&, Exchange& ex) { ex.reply(302, "", {{"Location", "/again"}}); });
  auto r = net::get(server.base_url() + "/again", kLimit, kMax);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, net::Failure::Kind::Transport);
  EXPECT_THAT(r.error().message, HasSubstr("redirects"));
  // At most the first request plus ten followed redirects.
  EXPECT_LE(server.requests().size(), 11u);
}

TEST(HttpClient, RedirectToAnotherSchemeIsRefused) {
  HttpTestServer server([](const ReceivedRequest&, Exchange& ex) {
    // A server must not be able to steer the client to a local file, so the fetch has to fail
    // instead of returning that file's content.
    ex.reply(302, "", {{"Location", "file:///etc/passwd"}});
  });
  auto r = net::get(server.base_url() + "/", kLimit, kMax);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, net::Failure::Kind::Transport);
}

TEST(HttpClient, OnlyHttpAndHttpsAreSpoken) {
  // The same limit on schemes for a URL given directly; it fails without any server being
  // involved.
  auto r = net::get("file:///etc/hostname", kLimit, kMax);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, net::Failure::Kind::Transport);
  EXPECT_THAT(r.error().message, HasSubstr("Unsupported protocol"));
}

TEST(HttpClient, ConnectionRefusedIsDescribed) {
  test_support::RefusingPort refusing;
  ASSERT_TRUE(refusing.bound());
  auto r = net::get(refusing.base_url() + "/", kLimit, kMax);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, net::Failure::Kind::Transport);
  // Both parts are expected in one message: the general failure and the system's reason for it.
  EXPECT_THAT(r.error().message, HasSubstr("Couldn't connect to server"));
  EXPECT_THAT(r.error().message, HasSubstr("Connection refused"));
}

TEST(HttpClient, MalformedUrlIsDescribed) {
  auto r = net::get("http://", kLimit, kMax);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, net::Failure::Kind::Transport);
  // The wording is left open; only some description is required.
  EXPECT_FALSE(r.error().message.empty());
}

TEST(HttpClient, UsableFromManyThreadsAtOnce) {
  // Echoing the target gives each thread a different expected body, so an answer delivered to the
  // wrong call shows up as a mismatch.
  HttpTestServer server([](const ReceivedRequest& req, Exchange& ex) { ex.reply(200, req.target); });
  constexpr int kThreads = 8;
  // Sized before the threads start, so each one writes its own element and nothing moves; no lock
  // is needed, and the elements are read only after the joins.
  std::vector<std::string> bodies(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      auto r = net::get(server.base_url() + "/t" + std::to_string(i), kLimit, kMax);
      // A failure is stored as text, so the comparison after the joins reports the client's
      // message along with the index.
      bodies[i] = r ? r->body : "error: " + r.error().message;
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(bodies[i], "/t" + std::to_string(i));
}

// ---- bodies held in memory ----

TEST(HttpClient, BodyIsHeldUpToItsLimit) {
  struct Case {
    const char* name;
    std::string head;  // the answer's head; the body follows
    std::size_t body_size;
    std::size_t limit;
    bool accepted;
  };
  const std::string with_length = "HTTP/1.1 200 OK\r\nContent-Length: ";
  // Without a length the body runs until the server closes.
  const std::string until_closed = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
  // The limit is inclusive: 100 bytes against 100 pass, 101 fail. Both sizes are tried with a
  // declared length and without one, where the client can only count what arrives. The last case
  // sends 8 << 20 = 8388608 bytes against 64 << 10 = 65536, far past the point where the client
  // should give up.
  for (const Case& c : std::vector<Case>{
           {"exactly the limit", with_length + "100\r\n\r\n", 100, 100, true},
           {"one byte more", with_length + "101\r\n\r\n", 101, 100, false},
           {"no length, at the limit", until_closed, 100, 100, true},
           {"no length, one byte more", until_closed, 101, 100, false},
           {"far more than the limit", until_closed, 8 << 20, 64 << 10, false},
       }) {
    HttpTestServer server([&](const ReceivedRequest&, Exchange& ex) {
      ex.write_raw(c.head);
      // In the refused cases the client may hang up while this is being sent; the server then
      // drops the rest quietly.
      ex.write_raw(std::string(c.body_size, 'x'));
    });
    auto r = net::get(server.base_url() + "/", kLimit, c.limit);
    if (c.accepted) {
      ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message;
      EXPECT_EQ(r->body.size(), c.body_size) << c.name;
    } else {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(r.error().kind, net::Failure::Kind::Transport) << c.name;
      EXPECT_EQ(r.error().message, "answer body is larger than " + std::to_string(c.limit) + " bytes") << c.name;
      // This holds for the declared 101 bytes as well, although the head alone already gives the
      // size away.
      EXPECT_TRUE(r.error().while_reading_body) << c.name;
    }
  }
}

TEST(HttpClient, PostAnswerIsCappedToo) {
  HttpTestServer server([](const ReceivedRequest&, Exchange& ex) { ex.reply(200, std::string(5000, 'y')); });
  // 5000 bytes against a cap of 4096: the cap and its message are the same for POST as for GET.
  auto r = net::post(server.base_url() + "/x", "{}", "application/json", kLimit, 4096);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "answer body is larger than 4096 bytes");
}

// ---- over TLS, with a certificate authority made for the test ----

class HttpsClient : public testing::Test {
 protected:
  // Runs even when a failed ASSERT has left the test body early, which a call at the end of each
  // test would not.
  void TearDown() override { net::trust_only_for_tests(""); }
};

// Builds a whole answer, since TlsTestServer sends the handler's bytes as they are. The length is
// computed from the body: "over tls" gives 8.
std::string ok(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         body;
}

// The location is used verbatim, so the caller decides whether it is absolute, scheme-relative or
// a bare path.
std::string found(const std::string& location) {
  return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

TEST_F(HttpsClient, PeersAreVerifiedAgainstTheTrustedAuthority) {
  testing_http::TlsTestServer server([](const std::string&) { return ok("over tls"); });
  net::trust_only_for_tests(server.ca_pem());
  auto r = net::get(server.base_url() + "/", kLimit, kMax);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->body, "over tls");

  // Only the trusted authority changes between the two fetches. The first one proved that the
  // server works, so this failure comes from the trust, and it shows that the new setting applies
  // to the very next call.
  net::trust_only_for_tests(testing_http::unrelated_ca_pem());
  r = net::get(server.base_url() + "/", kLimit, kMax);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, net::Failure::Kind::Transport);
  EXPECT_THAT(r.error().message, HasSubstr("certificate"));
}

// A redirect may keep or raise the scheme, never lower it.
TEST_F(HttpsClient, RedirectsNeverGoFromHttpsToHttp) {
  std::string tls_base, plain_base;
  // Both servers answer the same routes; "/final" names the server.
  auto routes = [&](const std::string& target, const std::string& self, const std::string& name) -> std::string {
    if (target == "/final") return ok(name);
    if (target == "/relative") return found("/final");
    if (target == "/to-plain") return found(plain_base + "/final");
    if (target == "/to-plain-in-capitals") return found("HTTP" + plain_base.substr(4) + "/final");
    if (target == "/to-tls") return found(tls_base + "/final");
    // Starts a chain of two redirects: up to TLS, then down again. Started from http, it is caught
    // only if each hop is compared with the one before it and not with the first URL.
    if (target == "/to-tls-then-plain") return found(tls_base + "/to-plain");
    if (target == "/scheme-relative") return found(self.substr(self.find("//")) + "/final");
    return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
  };
  testing_http::TlsTestServer tls([&](const std::string& target) { return routes(target, tls_base, "tls"); });
  HttpTestServer plain([&](const ReceivedRequest& request, Exchange& ex) {
    ex.write_raw(routes(request.target, plain_base, "plain"));
  });
  // The ports are known only once both servers listen. The handlers read these strings by
  // reference from other threads, so they must be filled in before the first request and left
  // alone afterwards.
  tls_base = tls.base_url();
  plain_base = plain.base_url();
  net::trust_only_for_tests(tls.ca_pem());

  struct Case {
    const char* name;
    std::string url;
    // Empty: refused.
    std::string final_body;
  };
  for (const Case& c : std::vector<Case>{
           {"https to https", tls_base + "/relative", "tls"},
           {"scheme-relative keeps https", tls_base + "/scheme-relative", "tls"},
           {"http to https", plain_base + "/to-tls", "tls"},
           {"http to http", plain_base + "/relative", "plain"},
           {"https to http", tls_base + "/to-plain", ""},
           {"https to HTTP", tls_base + "/to-plain-in-capitals", ""},
           {"http to https, then to http", plain_base + "/to-tls-then-plain", ""},
       }) {
    auto r = net::get(c.url, kLimit, kMax);
    if (!c.final_body.empty()) {
      ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message;
      // The body names the server that answered "/final", so this checks where the chain ended and
      // not just that it succeeded.
      EXPECT_EQ(r->body, c.final_body) << c.name;
    } else {
      ASSERT_FALSE(r.has_value()) << c.name << ": followed to " << r->body;
      EXPECT_EQ(r.error().kind, net::Failure::Kind::Transport) << c.name;
      EXPECT_EQ(r.error().message, "refused a redirect from https to http") << c.name;
    }
  }
  // No refused redirect reached the plain server.
  std::size_t plain_finals = 0;
  // Adds 1 for each request to "/final", as the comparison converts to 0 or 1.
  for (const auto& request : plain.requests()) plain_finals += request.target == "/final";
  // The one hit comes from the "http to http" case. Had a refused redirect been followed before
  // the error was raised, the count would be higher.
  EXPECT_EQ(plain_finals, 1u);
}

}  // namespace
