#pragma once
// The one HTTP(S) client of the program: GET and POST with an overall time
// limit for the whole exchange. Certificates are always verified against the
// system's roots. GET follows redirects that keep or raise the scheme (http
// to https), never one from https to http. Safe to use from any number of
// threads at once.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

enum class Method { Get, Post };

inline constexpr std::size_t kDefaultMaxBody = 1 << 20;

struct Request {
  Method method = Method::Get;
  std::string url;
  // Extra request headers, sent as "name: value".
  std::vector<std::pair<std::string, std::string>> headers;
  // POST only. An empty content type leaves the header out.
  std::string body;
  std::string content_type;
  // For the whole exchange: connecting, sending, and the whole body.
  std::chrono::milliseconds time_limit{30000};
  // fetch only: the largest body of a successful answer held in memory; a
  // longer one ends the transfer as soon as it grows past this.
  std::size_t max_body = kDefaultMaxBody;
};

// The head of the final answer (after redirects).
struct Head {
  long status = 0;
  // The raw value of the Content-Length header, when the answer had one.
  std::optional<std::string> content_length;
};

struct Response {
  Head head;
  // The whole body; empty when the body was streamed.
  std::string body;
};

struct Failure {
  enum class Kind {
    // The server answered with a status of 400 or more.
    Status,
    // No usable answer: name resolution, connection, TLS, time limit,
    // malformed answer, too many redirects, a redirect from https to http,
    // a body larger than the request allows.
    Transport,
    // The block receiver asked to stop.
    Aborted,
  };
  Kind kind = Kind::Transport;
  // Status only: the status and the answer body as received (empty when the
  // body could not be read; cut off at kMaxErrorBody bytes).
  long status = 0;
  std::string body;
  // Transport only: the head of a successful answer had arrived and reading
  // its body failed.
  bool while_reading_body = false;
  // Always set: a description of the failure.
  std::string message;
};

inline constexpr std::size_t kMaxErrorBody = 1 << 20;

using Outcome = std::expected<Response, Failure>;

// Sends the request and reads the whole body into memory, up to the
// request's max_body: a longer one is a Transport failure (while reading the
// body) "answer body is larger than <max_body> bytes".
Outcome fetch(const Request& request);

// Called once with the head of a successful answer (status below 400),
// before the first block; also when the body is empty.
using HeadReceiver = std::function<void(const Head&)>;
// Called with each block of the body as it arrives; return false to stop the
// transfer (the result is then a Failure of kind Aborted).
using BlockReceiver = std::function<bool(std::string_view block)>;

// Sends the request and hands the body over block by block, so it is never
// held in memory as a whole. An error status is not streamed: its body is
// collected into the Failure instead.
Outcome fetch_streamed(const Request& request, const HeadReceiver& on_head, const BlockReceiver& on_block);

// fetch with the given limits.
Outcome get(std::string url, std::chrono::milliseconds time_limit, std::size_t max_body,
            std::vector<std::pair<std::string, std::string>> headers = {});
Outcome post(std::string url, std::string body, std::string content_type, std::chrono::milliseconds time_limit,
             std::size_t max_body);

}  // namespace net
