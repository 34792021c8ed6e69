#pragma once
// The one-shot HTTP server behind the redirect URI: it waits for the
// browser's request for /callback and answers every connection with a short
// fixed page.
#include <chrono>
#include <string>
#include <string_view>

#include "oauth/loopback_listener.hpp"
#include "platform/loopback.hpp"
#include "platform/result.hpp"

namespace oauth {

inline constexpr std::chrono::seconds CALLBACK_TIME_LIMIT{600};

struct Callback {
  std::string code;
  std::string state;
  std::string flow;
};

// Status texts of the answers.
inline constexpr std::string_view STATUS_OK = "200 OK";
inline constexpr std::string_view STATUS_BAD_REQUEST = "400 Bad Request";
inline constexpr std::string_view STATUS_NOT_FOUND = "404 Not Found";

// Page messages of the answers.
inline constexpr std::string_view MESSAGE_COMPLETE =
    "Sign-in complete. You can close this tab and return to Nuvra Parlora.";
inline constexpr std::string_view MESSAGE_CANCELLED = "Sign-in was cancelled. Return to Nuvra Parlora and try again.";
inline constexpr std::string_view MESSAGE_MISSING_CODE = "Missing authorization code.";
inline constexpr std::string_view MESSAGE_MISSING_STATE = "Missing state.";
inline constexpr std::string_view MESSAGE_MISSING_FLOW = "Missing sign-in flow.";
inline constexpr std::string_view MESSAGE_MALFORMED = "Malformed request.";
inline constexpr std::string_view MESSAGE_NOT_FOUND = "Not found.";

// Takes the listener over and closes it before returning, on every path.
// Accepts connections one after another until a request for /callback
// arrives or `time_limit` (on a monotonic clock) has passed.
platform::Result<Callback> wait_for_callback(LoopbackListener listener,
                                             std::chrono::milliseconds time_limit = CALLBACK_TIME_LIMIT);

// The complete HTTP answer for a status text and a page message.
std::string answer_bytes(std::string_view status, std::string_view message);

// Writes the answer on an accepted connection; a write failure is ignored.
void respond(platform::LoopbackConnection& connection, std::string_view status, std::string_view message);

}  // namespace oauth
