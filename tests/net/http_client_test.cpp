#include "net/http_client.hpp"

#include <atomic>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "http_test_server.hpp"
#include "refusing_port.hpp"

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing_http::Exchange;
using testing_http::HttpTestServer;
using testing_http::ReceivedRequest;

namespace {

// Generous: only the time-limit test relies on a limit firing.
constexpr auto kLimit = 20s;

TEST(HttpClient, GetReturnsStatusBodyAndContentLengthAndSendsHeaders) {
  HttpTestServer server([](const ReceivedRequest&, Exchange& ex) { ex.reply(200, "hello body"); });
  auto r = net::get(server.base_url() + "/path?q=1", kLimit, {{"Accept", "application/json"}});
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->head.status, 200);
  EXPECT_EQ(r->body, "hello body");
  EXPECT_EQ(r->head.content_length, "10");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].target, "/path?q=1");
  EXPECT_EQ(reqs[0].header("Accept"), "application/json");
}

TEST(HttpClient, ErrorStatusKeepsStatusAndBody) {
  HttpTestServer server([](const ReceivedRequest&, Exchange& ex) { ex.reply(503, "  down for maintenance \n"); });
  auto r = net::get(server.base_url() + "/", kLimit);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, net::Failure::Kind::Status);
  EXPECT_EQ(r.error().status, 503);
  EXPECT_EQ(r.error().body, "  down for maintenance \n");
  EXPECT_THAT(r.error().message, HasSubstr("503"));
}

TEST(HttpClient, ErrorStatusWithEmptyBody) {
  HttpTestServer server([](const ReceivedRequest&, Exchange& ex) { ex.reply(404, ""); });
  auto r = net::get(server.base_url() + "/", kLimit);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, net::Failure::Kind::Status);
  EXPECT_EQ(r.error().status, 404);
  EXPECT_EQ(r.error().body, "");
}

TEST(HttpClient, TimeLimitCoversTheWholeExchange) {
  // The head arrives at once; the body never does.
  HttpTestServer server([](const ReceivedRequest&, Exchange& ex) {
    ex.write_raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
    ex.stall();
  });
  auto r = net::get(server.base_url() + "/", 300ms);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, net::Failure::Kind::Transport);
  EXPECT_THAT(r.error().message, HasSubstr("Timeout was reached"));
  EXPECT_THAT(r.error().message, HasSubstr("timed out after"));
  EXPECT_TRUE(r.error().while_reading_body);
}

TEST(HttpClient, TimeLimitWhileWaitingForTheHead) {
  HttpTestServer server([](const ReceivedRequest&, Exchange& ex) { ex.stall(); });
  auto r = net::post(server.base_url() + "/x", "{}", "application/json", 300ms);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, net::Failure::Kind::Transport);
  EXPECT_THAT(r.error().message, HasSubstr("Timeout was reached"));
  EXPECT_FALSE(r.error().while_reading_body);
}

TEST(HttpClient, StreamsTheBodyBlockByBlockAsItArrives) {
  std::atomic<bool> first_block_seen{false};
  HttpTestServer* srv = nullptr;
  const std::string part1(5000, 'a');
  const std::string part2(7000, 'b');
  HttpTestServer server([&](const ReceivedRequest&, Exchange& ex) {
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
        if (!head) head_before_blocks = false;
        ++blocks;
        received.append(block);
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
  EXPECT_GE(blocks, 2);
  EXPECT_EQ(received, part1 + part2);
  EXPECT_TRUE(r->body.empty());
}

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
  auto r = net::fetch_streamed(req, {}, [](std::string_view) { return false; });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, net::Failure::Kind::Aborted);
}

TEST(HttpClient, EmptyBodyStillDeliversTheHead) {
  HttpTestServer server([](const ReceivedRequest&, Exchange& ex) { ex.write_raw("HTTP/1.1 204 No Content\r\n\r\n"); });
  std::optional<net::Head> head;
  net::Request req;
  req.url = server.base_url() + "/";
  req.time_limit = kLimit;
  auto r = net::fetch_streamed(req, [&](const net::Head& h) { head = h; }, [](std::string_view) { return true; });
  ASSERT_TRUE(r.has_value()) << r.error().message;
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->status, 204);
  EXPECT_FALSE(head->content_length.has_value());
}

TEST(HttpClient, PostSendsBodyAndContentType) {
  HttpTestServer server([](const ReceivedRequest&, Exchange& ex) { ex.reply(200, R"({"ok":true})"); });
  const std::string body = R"({"code":"c","code_verifier":"v","state":"s"})";
  auto r = net::post(server.base_url() + "/exchange", body, "application/json", kLimit);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->body, R"({"ok":true})");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/exchange");
  EXPECT_EQ(reqs[0].body, body);
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
  EXPECT_FALSE(reqs[0].header("Expect").has_value());
}

TEST(HttpClient, GetFollowsRedirectsAndReportsTheFinalHead) {
  HttpTestServer server([](const ReceivedRequest& req, Exchange& ex) {
    if (req.target == "/old")
      ex.reply(302, "moved", {{"Location", "/new"}});
    else
      ex.reply(200, "final");
  });
  auto r = net::get(server.base_url() + "/old", kLimit);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->head.status, 200);
  EXPECT_EQ(r->body, "final");
  EXPECT_EQ(r->head.content_length, "5");
}

TEST(HttpClient, PostDoesNotFollowRedirects) {
  HttpTestServer server([](const ReceivedRequest&, Exchange& ex) { ex.reply(302, "", {{"Location", "/elsewhere"}}); });
  auto r = net::post(server.base_url() + "/x", "a", "text/plain", kLimit);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->head.status, 302);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpClient, RedirectLoopIsBounded) {
  HttpTestServer server([](const ReceivedRequest&, Exchange& ex) { ex.reply(302, "", {{"Location", "/again"}}); });
  auto r = net::get(server.base_url() + "/again", kLimit);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, net::Failure::Kind::Transport);
  EXPECT_THAT(r.error().message, HasSubstr("redirects"));
  EXPECT_LE(server.requests().size(), 11u);
}

TEST(HttpClient, RedirectToAnotherSchemeIsRefused) {
  HttpTestServer server([](const ReceivedRequest&, Exchange& ex) {
    ex.reply(302, "", {{"Location", "file:///etc/passwd"}});
  });
  auto r = net::get(server.base_url() + "/", kLimit);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, net::Failure::Kind::Transport);
}

TEST(HttpClient, OnlyHttpAndHttpsAreSpoken) {
  auto r = net::get("file:///etc/hostname", kLimit);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, net::Failure::Kind::Transport);
  EXPECT_THAT(r.error().message, HasSubstr("Unsupported protocol"));
}

TEST(HttpClient, ConnectionRefusedIsDescribed) {
  test_support::RefusingPort refusing;
  ASSERT_TRUE(refusing.bound());
  auto r = net::get(refusing.base_url() + "/", kLimit);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, net::Failure::Kind::Transport);
  EXPECT_THAT(r.error().message, HasSubstr("Couldn't connect to server"));
  EXPECT_THAT(r.error().message, HasSubstr("Connection refused"));
}

TEST(HttpClient, MalformedUrlIsDescribed) {
  auto r = net::get("http://", kLimit);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, net::Failure::Kind::Transport);
  EXPECT_FALSE(r.error().message.empty());
}

TEST(HttpClient, UsableFromManyThreadsAtOnce) {
  HttpTestServer server([](const ReceivedRequest& req, Exchange& ex) { ex.reply(200, req.target); });
  constexpr int kThreads = 8;
  std::vector<std::string> bodies(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      auto r = net::get(server.base_url() + "/t" + std::to_string(i), kLimit);
      bodies[i] = r ? r->body : "error: " + r.error().message;
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(bodies[i], "/t" + std::to_string(i));
}

}  // namespace
