/*
 * Drives run_flow against a fake service and a headless platform, from the start request to the
 * main window's navigation to the consume address. Where a test must act or look on while the flow
 * runs, start_flow puts it on a worker thread; the recorded start request then supplies the
 * redirect address and state with which visit_callback plays the returning browser. SignInFailure
 * runs a table that breaks one step at a time and checks the error text, how far the flow got and
 * that the listener is closed. The last tests cover callbacks with a wrong state, a redirect from
 * https to http, and flows that fail before a callback and are called directly.
 */
#include "oauth/flow.hpp"

#include <future>
#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "net/test_trust.hpp"
#include "oauth/tokens.hpp"
#include "raw_client.hpp"
#include "refusing_port.hpp"
#include "signin_fixture.hpp"
#include "tls_test_server.hpp"
#include "url/url.hpp"

using namespace std::chrono_literals;
using namespace signin_test;
namespace headless = platform::headless;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// The task holds its own handle, address and limits. The service and app must still outlive it, so
// tests declare the future after them: it is destroyed first, and its destructor blocks until the
// flow has ended.
std::future<platform::Result<>> start_flow(const SignInApp& app, const std::string& base_url,
                                           oauth::FlowLimits limits = {}) {
  return std::async(std::launch::async, [handle = app.handle(), base_url, limits] {
    return oauth::run_flow(handle, base_url, limits);
  });
}

// Consumes the future, so it can be called once for each flow.
platform::Result<> finish(std::future<platform::Result<>>& flow) {
  if (flow.wait_for(60s) != std::future_status::ready) {
    ADD_FAILURE() << "the flow did not end";
    // Returning would block in the future's destructor for as long as the flow hangs, so the
    // process ends here.
    std::abort();
  }
  return flow.get();
}

// Gives 0 when the address does not parse or names no port.
std::uint16_t port_of(const std::string& address) {
  auto parsed = url::Url::parse(address);
  return parsed && parsed->port() ? *parsed->port() : 0;
}

TEST_F(SignInTest, WholeFlowEndsWithTheMainWindowOnTheConsumeAddress) {
  FakeService service;
  SignInApp app(service.base_url());
  auto flow = start_flow(app, service.base_url());

  auto opened = wait_for_browser();
  ASSERT_TRUE(opened.has_value());
  // The address comes from the service's start answer and must reach the browser unchanged.
  EXPECT_EQ(*opened, service.root() + "/authorize?client=desktop");

  auto start = wait_for_start(service);
  ASSERT_TRUE(start.has_value());
  std::vector<std::string> keys;
  for (auto& [k, v] : start->pairs) keys.push_back(k);
  // Compares position by position, so an extra, missing or reordered parameter fails as well.
  EXPECT_THAT(keys, ElementsAre("redirect_uri", "code_challenge", "code_challenge_method", "state", "next"));
  // The port differs from run to run, so only its shape is checked. The host must be the literal
  // loopback address and not a name that has to be resolved.
  EXPECT_TRUE(std::regex_match(start->value("redirect_uri"), std::regex(R"(http://127\.0\.0\.1:[0-9]+/callback)")))
      << start->value("redirect_uri");
  // An S256 challenge is a SHA-256 digest in base64url without padding: 256 bits at 6 bits a
  // character, rounded up, make 43.
  EXPECT_EQ(start->value("code_challenge").size(), 43u);
  EXPECT_EQ(start->value("code_challenge_method"), "S256");
  EXPECT_EQ(start->value("state").size(), 32u);
  EXPECT_EQ(start->value("next"), "/parlora");
  // The browser is only asked once the listener is ready.
  EXPECT_FALSE(raw_client::refused(port_of(start->value("redirect_uri"))));

  // The callback's state and flow differ: the exchange carries the flow.
  visit_callback(*start, "code=the+code%2F1&state=" + start->value("state") + "&flow=flow-9");
  auto result = finish(flow);
  ASSERT_TRUE(result.has_value()) << result.error().message;

  auto exchanges = service.requests_to("/svc/oidc/google/native/exchange");
  ASSERT_EQ(exchanges.size(), 1u);
  const std::string& body = exchanges[0].body;
  // The member named "state" holds the callback's flow value, and "the+code%2F1" must have been
  // decoded to "the code/1" on the way. The 86 characters lie within the 43 to 128 that PKCE
  // allows for a verifier. The raw string needs its own delimiter because the pattern contains a
  // parenthesis followed by a quote.
  static const std::regex shape(R"re(\{"code":"the code/1","code_verifier":"([A-Za-z0-9_-]{86})","state":"flow-9"\})re");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(body, m, shape)) << body;
  // Ties the two requests together the way a PKCE server does: hashing the verifier sent now must
  // give the challenge sent at the start.
  EXPECT_EQ(oauth::code_challenge(m[1].str()), start->value("code_challenge"));
  EXPECT_EQ(exchanges[0].header("Content-Type"), "application/json");

  auto window = headless::window("main");
  ASSERT_TRUE(window.has_value());
  // The order counts too: the window is shown and restored before it is given the focus.
  EXPECT_THAT(window->calls, ElementsAre("show", "unminimize", "set_focus"));
  ASSERT_EQ(window->navigate_calls.size(), 1u);
  const std::string& consume = window->navigate_calls[0];
  // Ticket and next are escaped on their way into the query. Left as it is, the "&x=1" inside the
  // ticket would become a parameter of its own.
  EXPECT_EQ(consume, service.base_url() + "/auth/native/consume?ticket=tick+et%26x%3D1&next=%2Fparlora%3Froom%3Da+b");
  auto parsed = url::Url::parse(consume);
  ASSERT_TRUE(parsed.has_value());
  // Parsing the address back must give exactly two pairs, which shows that the encoding loses
  // nothing.
  EXPECT_THAT(url::form::parse(parsed->query().value_or("")),
              ElementsAre(std::pair<std::string, std::string>{"ticket", "tick et&x=1"},
                          std::pair<std::string, std::string>{"next", "/parlora?room=a b"}));
  // Done: the port is closed.
  EXPECT_TRUE(raw_client::refused(port_of(start->value("redirect_uri"))));
}

TEST_F(SignInTest, StartQueryIsFormEncoded) {
  FakeService service;
  SignInApp app(service.base_url());
  oauth::FlowLimits limits;
  // No browser comes back here, so the short limit lets the flow end by itself. Its result is
  // dropped, as only the recorded request matters.
  limits.callback = 300ms;
  auto flow = start_flow(app, service.base_url(), limits);
  auto start = wait_for_start(service);
  ASSERT_TRUE(start.has_value());
  // Port, challenge and state change with each run, so they are read from the decoded query and
  // put back into the expected raw text.
  const std::string port = std::to_string(port_of(start->value("redirect_uri")));
  EXPECT_EQ(start->raw_target, "/svc/oidc/google/native/start?redirect_uri=http%3A%2F%2F127.0.0.1%3A" + port +
                                   "%2Fcallback&code_challenge=" + start->value("code_challenge") +
                                   "&code_challenge_method=S256&state=" + start->value("state") + "&next=%2Fparlora");
  (void)finish(flow);
}

TEST_F(SignInTest, WithoutMainWindowTheFlowEndsQuietly) {
  FakeService service;
  SignInApp app(service.base_url(), /*with_main_window=*/false);
  auto flow = start_flow(app, service.base_url());
  auto start = wait_for_start(service);
  ASSERT_TRUE(start.has_value());
  ASSERT_TRUE(wait_for_browser().has_value());
  visit_callback(*start, "code=c&state=" + start->value("state") + "&flow=f");
  // A missing window is no error: the ticket is still exchanged and the flow reports success.
  auto result = finish(flow);
  EXPECT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(service.requests_to("/svc/oidc/google/native/exchange").size(), 1u);
  // Nor may the flow create a window to make up for the missing one.
  EXPECT_TRUE(headless::window_labels().empty());
}

// ------------------------------------------------------------------ failures

struct FailureCase {
  // The table names only what differs from the defaults below. Its designated initializers must
  // follow the order of declaration, so moving a field here can break the cases.
  const char* name;
  std::function<void(ServiceScript&)> script = [](ServiceScript&) {};
  // The browser's query when it comes back; "{state}" is the flow's state.
  // Empty: the browser never comes back.
  std::string callback = {};
  std::string expected = {};
  // For texts of which only the beginning is fixed, such as parse errors and timeouts.
  bool prefix_only = false;
  // Counts attempts, so BrowserCannotStart expects 1 although the opening fails.
  std::size_t browser_opens = 0;
  // Tells whether the request reached the service, not whether it succeeded; ExchangeTimesOut sets
  // it too.
  bool exchange_sent = false;
  oauth::FlowLimits limits = {};
  std::optional<std::string> browser_failure = {};
};

// Names the case in test names and failures, the same in every build.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Takes the parameter through WithParamInterface because SignInTest is already a gtest fixture;
// TestWithParam would bring in a second testing::Test base.
class SignInFailure : public SignInTest, public testing::WithParamInterface<FailureCase> {};

// Replaces each occurrence and returns a query without the key unchanged. The search restarts from
// the front every time, so it ends only because a state does not itself contain "{state}".
std::string fill(std::string query, const std::string& state) {
  const std::string key = "{state}";
  for (auto at = query.find(key); at != std::string::npos; at = query.find(key)) query.replace(at, key.size(), state);
  return query;
}

TEST_P(SignInFailure, EndsWithItsText) {
  const auto& c = GetParam();
  FakeService service;
  service.change(c.script);
  // Set before the flow starts, since the flow may reach the browser step before this thread runs
  // again.
  if (c.browser_failure) headless::set_open_in_browser_failure(c.browser_failure);
  SignInApp app(service.base_url());
  auto flow = start_flow(app, service.base_url(), c.limits);
  // Cases that fail at the start request get past this as well: the request is recorded whatever
  // the answer, and its redirect address is needed below to check the port.
  auto start = wait_for_start(service);
  ASSERT_TRUE(start.has_value());
  // Skipping this also skips the wait for the browser, which in cases that fail before it is asked
  // would wait for an opening that never comes.
  if (!c.callback.empty()) {
    ASSERT_TRUE(wait_for_browser().has_value());
    visit_callback(*start, fill(c.callback, start->value("state")));
  }
  auto result = finish(flow);
  ASSERT_FALSE(result.has_value());
  if (c.prefix_only) {
    EXPECT_THAT(result.error().message, StartsWith(c.expected));
  } else {
    EXPECT_EQ(result.error().message, c.expected);
  }
  EXPECT_EQ(headless::opened_urls().size(), c.browser_opens);
  EXPECT_EQ(service.requests_to("/svc/oidc/google/native/exchange").size(), c.exchange_sent ? 1u : 0u);
  // Whatever failed, the listener is closed.
  EXPECT_TRUE(raw_client::refused(port_of(start->value("redirect_uri"))));
  auto window = headless::window("main");
  ASSERT_TRUE(window.has_value());
  // A failed flow must leave the page in the main window alone.
  EXPECT_TRUE(window->navigate_calls.empty());
}

// Shortens only the limit on requests, so that a stalled service ends the flow while the callback
// limit keeps its default.
oauth::FlowLimits short_requests() {
  oauth::FlowLimits limits;
  limits.request = 400ms;
  return limits;
}

// Shortens only the wait for the browser; requests to the service keep their default limit.
oauth::FlowLimits short_callback() {
  oauth::FlowLimits limits;
  limits.callback = 300ms;
  return limits;
}

// Asks the parser for its text so that the cases do not depend on its wording. The input must be
// one that fails to parse, as the error is read without a check.
std::string url_parser_text(const char* input) { return url::Url::parse(input).error().message; }

// Two fields show how far a case gets: no browser opening means it failed at the start request or
// on its answer, one opening without an exchange means the browser or callback step, and both mean
// the exchange. The file and javascript addresses do parse but are turned away by scheme, so the
// browser must not be asked. Error bodies are trimmed, " \r\n Service down \t\n" giving "Service
// down", and an empty body leaves a text that ends in a colon and a space.
INSTANTIATE_TEST_SUITE_P(
    Flow, SignInFailure,
    testing::Values(
        FailureCase{.name = "StartErrorStatusWithPaddedBody",
                    .script = [](ServiceScript& s) { s.start_status = 503, s.start_body = " \r\n Service down \t\n"; },
                    .expected = "server returned HTTP 503: Service down"},
        FailureCase{.name = "StartWithoutAuthorizationUrl",
                    .script = [](ServiceScript& s) { s.start_body = R"({"url":"https://x.example/"})"; },
                    .expected = "invalid start response: Failed to read JSON: missing member 'authorization_url'"},
        FailureCase{.name = "StartNotJson", .script = [](ServiceScript& s) { s.start_body = "<html>"; },
                    .expected = "invalid start response: Failed to read JSON: parse error",
                    .prefix_only = true},
        FailureCase{.name = "StartTimesOut", .script = [](ServiceScript& s) { s.start_stalls = true; },
                    .expected = "Timeout was reached", .prefix_only = true, .limits = short_requests()},
        FailureCase{.name = "StartBodyTimesOut", .script = [](ServiceScript& s) { s.start_body_stalls = true; },
                    .expected = "invalid start response: Timeout was reached", .prefix_only = true,
                    .limits = short_requests()},
        FailureCase{.name = "AuthorizationUrlNotAUrl",
                    .script = [](ServiceScript& s) { s.start_body = R"({"authorization_url":"not a url"})"; },
                    .expected = url_parser_text("not a url")},
        FailureCase{.name = "AuthorizationUrlFileScheme",
                    .script = [](ServiceScript& s) { s.start_body = R"({"authorization_url":"file:///etc/passwd"})"; },
                    .expected = "authorization_url must be an http or https address"},
        FailureCase{.name = "AuthorizationUrlScript",
                    .script = [](ServiceScript& s) { s.start_body = R"js({"authorization_url":"javascript:alert(1)"})js"; },
                    .expected = "authorization_url must be an http or https address"},
        FailureCase{.name = "BrowserCannotStart", .expected = "could not open the system browser (xdg-open exited with status 3)",
                    .browser_opens = 1, .browser_failure = "xdg-open exited with status 3"},
        FailureCase{.name = "ProviderError", .callback = "error=access_denied&state={state}",
                    .expected = "provider returned error: access_denied", .browser_opens = 1},
        FailureCase{.name = "CallbackWithoutCode", .callback = "state={state}&flow=f",
                    .expected = "callback did not include a code", .browser_opens = 1},
        FailureCase{.name = "CallbackWithoutFlow", .callback = "code=c&state={state}",
                    .expected = "callback did not include a flow", .browser_opens = 1},
        FailureCase{.name = "BrowserNeverComesBack", .expected = "timed out waiting for the browser sign-in",
                    .browser_opens = 1, .limits = short_callback()},
        FailureCase{.name = "ExchangeErrorStatusWithEmptyBody",
                    .script = [](ServiceScript& s) { s.exchange_status = 400, s.exchange_body = ""; },
                    .callback = "code=c&state={state}&flow=f", .expected = "server returned HTTP 400: ",
                    .browser_opens = 1, .exchange_sent = true},
        FailureCase{.name = "ExchangeWithoutNext",
                    .script = [](ServiceScript& s) { s.exchange_body = R"({"ticket":"t"})"; },
                    .callback = "code=c&state={state}&flow=f",
                    .expected = "invalid exchange response: Failed to read JSON: missing member 'next'",
                    .browser_opens = 1, .exchange_sent = true},
        FailureCase{.name = "ExchangeTicketNotAString",
                    .script = [](ServiceScript& s) { s.exchange_body = R"({"ticket":7,"next":"/parlora"})"; },
                    .callback = "code=c&state={state}&flow=f",
                    .expected = "invalid exchange response: Failed to read JSON: member 'ticket' must be a string, found a number",
                    .browser_opens = 1, .exchange_sent = true},
        FailureCase{.name = "StartAnswerTooLarge",
                    .script = [](ServiceScript& s) {
                      // The filler sits inside otherwise valid JSON, so size is the only thing
                      // wrong with it: the filler alone reaches the limit and the surrounding text
                      // takes it over.
                      s.start_body = R"({"authorization_url":"https://a.example/?)" +
                                     std::string(oauth::kServiceAnswerLimit, 'x') + R"("})";
                    },
                    .expected = "invalid start response: answer body is larger than 65536 bytes"},
        FailureCase{.name = "ExchangeAnswerTooLarge",
                    .script = [](ServiceScript& s) {
                      // Here the ticket is the oversized member. The exchange still counts as
                      // sent, since the answer is refused only after the request has gone out.
                      s.exchange_body = R"({"next":"/parlora","ticket":")" +
                                        std::string(oauth::kServiceAnswerLimit, 't') + R"("})";
                    },
                    .callback = "code=c&state={state}&flow=f",
                    .expected = "invalid exchange response: answer body is larger than 65536 bytes",
                    .browser_opens = 1, .exchange_sent = true},
        FailureCase{.name = "ExchangeTimesOut", .script = [](ServiceScript& s) { s.exchange_stalls = true; },
                    .callback = "code=c&state={state}&flow=f", .expected = "Timeout was reached", .prefix_only = true,
                    .browser_opens = 1, .exchange_sent = true, .limits = short_requests()}),
    [](const auto& info) { return std::string(info.param.name); });

// Anyone on this machine can reach the loopback port: only the browser that
// carries the flow's state can end the flow, so no exchange is sent for the
// others and the real callback still completes.
TEST_F(SignInTest, CallbacksWithoutTheFlowsStateLeaveItWaiting) {
  FakeService service;
  SignInApp app(service.base_url());
  auto flow = start_flow(app, service.base_url());
  auto start = wait_for_start(service);
  ASSERT_TRUE(start.has_value());
  ASSERT_TRUE(wait_for_browser().has_value());
  const std::string redirect = start->value("redirect_uri");
  std::string one_off = start->value("state");
  // Changes just the last character, to "A" or, if it is "A" already, to "B". The result keeps the
  // right length and is sure to differ from the real state.
  one_off.back() = one_off.back() == 'A' ? 'B' : 'A';
  // Cuts scheme, host and port off the redirect address, leaving "/callback" as the request
  // target.
  const std::string target = redirect.substr(redirect.find("/callback"));
  const std::vector<std::pair<std::string, std::string_view>> strangers{
      {"error=x%0Anative+sign-in+failed%3A+forged", oauth::kMessageMissingState},
      {"code=c&state=" + one_off + "&flow=f", oauth::kMessageStateMismatch},
      {"error=access_denied&state=" + one_off, oauth::kMessageStateMismatch},
  };
  // The requests go to one listener in turn, so each also shows that the one before it did not
  // close the port.
  for (const auto& [query, page] : strangers)
    EXPECT_EQ(raw_client::exchange(port_of(redirect), "GET " + target + "?" + query + " HTTP/1.1\r\n\r\n"),
              oauth::answer_bytes(oauth::kStatusBadRequest, page))
        << query;
  // Checked before the real callback is sent, when a flow ended by one of these requests would
  // already be ready.
  EXPECT_EQ(flow.wait_for(0s), std::future_status::timeout);
  EXPECT_TRUE(service.requests_to("/svc/oidc/google/native/exchange").empty());

  visit_callback(*start, "code=c&state=" + start->value("state") + "&flow=f");
  auto result = finish(flow);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(service.requests_to("/svc/oidc/google/native/exchange").size(), 1u);
}

// A service on https whose start answer redirects to plain http: the body
// there never becomes the address the browser opens.
TEST_F(SignInTest, StartRedirectFromHttpsToHttpIsRefused) {
  // The place the redirect points to; its empty request list at the end proves that the redirect
  // was not followed. Declared before the TLS server, whose handler refers to it and must not
  // outlive it.
  FakeService plain;
  testing_http::TlsTestServer service([&](const std::string& target) {
    return "HTTP/1.1 302 Found\r\nLocation: " + plain.root() + target +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  });
  // Without this the connection would fail on the test server's certificate, and the redirect
  // would never be reached.
  net::trust_only_for_tests(service.ca_pem());
  // Resets the trust from a destructor, so that a failed ASSERT cannot leave the setting behind
  // for later tests.
  struct Untrust {
    ~Untrust() { net::trust_only_for_tests(""); }
  } untrust;
  const std::string base_url = service.base_url() + "/svc";
  SignInApp app(base_url);
  auto result = oauth::run_flow(app.handle(), base_url);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "refused a redirect from https to http");
  // One request means the flow neither tried again nor went on to another address on this server.
  ASSERT_EQ(service.targets().size(), 1u);
  EXPECT_THAT(service.targets()[0], StartsWith("/svc/oidc/google/native/start?redirect_uri="));
  EXPECT_TRUE(plain.requests_to("/svc/oidc/google/native/start").empty());
  EXPECT_TRUE(headless::opened_urls().empty());
}

TEST_F(SignInTest, BrowserFailureDoesNotQuoteTheSignInAddress) {
  FakeService service;
  const std::string address = service.root() + "/authorize?client=desktop";
  // Quotes the address exactly as the flow will open it. The expected text has "the sign-in
  // address" in its place and keeps the rest, including the exit status.
  headless::set_open_in_browser_failure("'xdg-open' could not open '" + address + "' (exit status 3)");
  SignInApp app(service.base_url());
  auto result = oauth::run_flow(app.handle(), service.base_url());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message,
            "could not open the system browser ('xdg-open' could not open 'the sign-in address' (exit status 3))");
  // Only the message hides the address; the browser was still asked for the real one.
  EXPECT_EQ(headless::opened_urls(), std::vector<std::string>{address});
}

TEST_F(SignInTest, InvalidBaseUrlIsTheUrlParsersText) {
  // No main window: a window refuses that address before the flow sees it.
  SignInApp app("not a base", false);
  auto result = oauth::run_flow(app.handle(), "not a base");
  ASSERT_FALSE(result.has_value());
  // The endpoint path is joined to the base before parsing, so the text is the one for the joined
  // string.
  EXPECT_EQ(result.error().message, url_parser_text("not a base/oidc/google/native/start"));
}

TEST_F(SignInTest, UnreachableServiceIsTheClientsDescription) {
  test_support::RefusingPort refusing;
  ASSERT_TRUE(refusing.bound());
  const std::string base = refusing.base_url();
  SignInApp app(base);
  auto result = oauth::run_flow(app.handle(), base);
  ASSERT_FALSE(result.has_value());
  // This is libcurl's fixed text for a failed connection; what may follow it is left open.
  EXPECT_THAT(result.error().message, StartsWith("Couldn't connect to server"));
  EXPECT_TRUE(headless::opened_urls().empty());
}

}  // namespace
