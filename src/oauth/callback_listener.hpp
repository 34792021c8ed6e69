#pragma once
// The one-shot HTTP server behind the redirect URI: it waits for the
// browser's request for /callback carrying the flow's own state and answers
// every connection with a short fixed page. Anyone on this machine can reach
// the port, so a callback with another state never ends the wait, and no
// connection, however slow or silent, holds up the others.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "oauth/loopback_listener.hpp"
#include "platform/loopback.hpp"
#include "platform/result.hpp"

namespace oauth {

inline constexpr std::chrono::seconds kCallbackTimeLimit{600};

struct Callback {
  std::string code;
  std::string state;
  std::string flow;
};

// Status texts of the answers.
inline constexpr std::string_view kStatusOk = "200 OK";
inline constexpr std::string_view kStatusBadRequest = "400 Bad Request";
inline constexpr std::string_view kStatusNotFound = "404 Not Found";

// Page messages of the answers.
inline constexpr std::string_view kMessageComplete =
    "Sign-in complete. You can close this tab and return to Nuvra Parlora.";
inline constexpr std::string_view kMessageCancelled = "Sign-in was cancelled. Return to Nuvra Parlora and try again.";
inline constexpr std::string_view kMessageMissingCode = "Missing authorization code.";
inline constexpr std::string_view kMessageMissingState = "Missing state.";
inline constexpr std::string_view kMessageStateMismatch =
    "Sign-in state did not match. Return to Nuvra Parlora and try again.";
inline constexpr std::string_view kMessageMissingFlow = "Missing sign-in flow.";
inline constexpr std::string_view kMessageMalformed = "Malformed request.";
inline constexpr std::string_view kMessageNotFound = "Not found.";

// Connections served at once; when one more arrives, the one held longest
// is answered with what it has sent so far, so a crowd of idle peers cannot
// shut the browser out.
inline constexpr std::size_t kCallbackConnectionLimit = 128;

// Takes the listener over and closes it before returning, on every path.
// Serves connections side by side, each with its own read time limit, until
// a request for /callback whose `state` equals `expected_state` arrives or
// `time_limit` (on a monotonic clock) has passed; the time limit holds even
// while connections are being read. A request for /callback without that
// state is answered with an error page and the wait goes on. Returns the
// matching callback's values, or the error its rules give.
platform::Result<Callback> wait_for_callback(LoopbackListener listener, std::string_view expected_state,
                                             std::chrono::milliseconds time_limit = kCallbackTimeLimit);

// The complete HTTP answer for a status text and a page message.
std::string answer_bytes(std::string_view status, std::string_view message);

// Writes the answer on an accepted connection; a write failure is ignored.
void respond(platform::LoopbackConnection& connection, std::string_view status, std::string_view message);

}  // namespace oauth
