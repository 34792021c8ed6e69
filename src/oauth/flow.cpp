#include "oauth/flow.hpp"

#include <nlohmann/json.hpp>

#include "main_window/bring_forward.hpp"
#include "net/http_client.hpp"
#include "oauth/http_error.hpp"
#include "oauth/loopback_listener.hpp"
#include "oauth/service_responses.hpp"
#include "oauth/tokens.hpp"
#include "platform/system.hpp"
#include "url/url.hpp"

namespace oauth {
namespace {

constexpr std::size_t kVerifierBytes = 64;
constexpr std::size_t kStateBytes = 24;

platform::Result<url::Url> parse_absolute(const std::string& text) {
  auto parsed = url::Url::parse(text);
  if (!parsed) return platform::failure(parsed.error().message);
  return std::move(*parsed);
}

// Compact, members in this order; the member "state" carries the
// callback's flow value.
std::string exchange_body(const Callback& callback, const std::string& verifier) {
  nlohmann::ordered_json body;
  body["code"] = callback.code;
  body["code_verifier"] = verifier;
  body["state"] = callback.flow;
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Reading errors of an answer whose head arrived fine: a body that could
// not be read in time is the answer's fault, not the request's.
platform::Error request_error(const net::Failure& failure, const char* invalid_answer_prefix) {
  if (failure.kind == net::Failure::Kind::Transport && failure.while_reading_body)
    return platform::Error{invalid_answer_prefix + failure.message};
  return http_error(failure);
}

// Messages of the window framework and the browser opener may quote the
// address they were given; the sign-in addresses carry secrets (the state,
// the ticket) that must not reach a dialog or the diagnostic stream.
std::string without_address(std::string message, const std::string& address, const std::string& stand_in) {
  if (address.empty()) return message;
  for (auto at = message.find(address); at != std::string::npos; at = message.find(address, at + stand_in.size()))
    message.replace(at, address.size(), stand_in);
  return message;
}

}  // namespace

platform::Result<> run_flow(const platform::AppHandle& app, const std::string& base_url, const FlowLimits& limits) {
  auto listener = LoopbackListener::bind();
  if (!listener) return std::unexpected(listener.error());
  const std::string redirect_uri = "http://127.0.0.1:" + std::to_string(listener->port()) + "/callback";

  auto verifier = random_token(kVerifierBytes);
  if (!verifier) return std::unexpected(verifier.error());
  const std::string challenge = code_challenge(*verifier);
  auto state = random_token(kStateBytes);
  if (!state) return std::unexpected(state.error());

  auto start_url = parse_absolute(base_url + "/oidc/google/native/start");
  if (!start_url) return std::unexpected(start_url.error());
  start_url->append_query_pairs({
      {"redirect_uri", redirect_uri},
      {"code_challenge", challenge},
      {"code_challenge_method", "S256"},
      {"state", *state},
      {"next", "/parlora"},
  });

  auto start = net::get(start_url->href(), limits.request, kServiceAnswerLimit);
  if (!start) return std::unexpected(request_error(start.error(), "invalid start response: "));
  auto start_response = read_start_response(start->body);
  if (!start_response) return platform::failure("invalid start response: " + start_response.error());

  auto authorization = parse_absolute(start_response->authorization_url);
  if (!authorization) return std::unexpected(authorization.error());
  // The address comes from the network and goes to another program: only
  // web addresses, never a file, a script or a custom handler.
  const std::string scheme = authorization->scheme();
  if (scheme != "http" && scheme != "https")
    return platform::failure("authorization_url must be an http or https address");
  if (auto opened = platform::open_in_browser(authorization->href()); !opened)
    return platform::failure("could not open the system browser (" +
                             without_address(opened.error().message, authorization->href(), "the sign-in address") +
                             ")");

  // Only a callback carrying this flow's state ends the wait.
  auto callback = wait_for_callback(std::move(*listener), *state, limits.callback);
  if (!callback) return std::unexpected(callback.error());

  auto exchange = net::post(base_url + "/oidc/google/native/exchange", exchange_body(*callback, *verifier),
                            "application/json", limits.request, kServiceAnswerLimit);
  if (!exchange) return std::unexpected(request_error(exchange.error(), "invalid exchange response: "));
  auto exchange_response = read_exchange_response(exchange->body);
  if (!exchange_response) return platform::failure("invalid exchange response: " + exchange_response.error());

  auto consume_url = parse_absolute(base_url + "/auth/native/consume");
  if (!consume_url) return std::unexpected(consume_url.error());
  consume_url->append_query_pairs({
      {"ticket", exchange_response->ticket},
      {"next", exchange_response->next},
  });

  auto window = main_window::bring_forward(app);
  if (!window) return {};
  if (auto navigated = window->navigate(consume_url->href()); !navigated)
    return platform::failure(
        without_address(navigated.error().message, consume_url->href(), base_url + "/auth/native/consume"));
  return {};
}

}  // namespace oauth
