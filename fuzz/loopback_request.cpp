// The sign-in callback listener's request handling, fed through a real
// loopback connection as a browser would send it. A second connection with
// a cancelled sign-in ends the wait when the first request does not. Every
// answer is one of the listener's own.
//
// The input always ends in a blank line, so the listener stops reading
// without the client closing its side first, and the client closes with a
// reset: at thousands of connections a second, connections left waiting
// out TIME_WAIT would use up the loopback ports.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "oauth/callback_listener.hpp"
#include "oauth/loopback_listener.hpp"

namespace {

// The flow's state, as the seeds use it; the cancel carries it, so it ends
// every wait the fuzzed request did not.
constexpr std::string_view kState = "xyz";
constexpr std::string_view kCancel = "GET /callback?error=fuzz&state=xyz HTTP/1.1\r\n\r\n";

// A client connection on which `request` was sent.
int send_request(std::uint16_t port, std::string_view request) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0) fuzz::property_broken(std::string("no socket: ") + std::strerror(errno));
  // The fuzzer's timer signal can interrupt the connect, which then goes on
  // in the background.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    int error = errno;
    if (error == EINTR) {
      pollfd writable{fd, POLLOUT, 0};
      while (poll(&writable, 1, -1) < 0 && errno == EINTR) {
      }
      socklen_t length = sizeof error;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    }
    if (error != 0) fuzz::property_broken(std::string("cannot connect to the listener: ") + std::strerror(error));
  }
  while (!request.empty()) {
    ssize_t n = send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the listener stopped reading: its cap
    request.remove_prefix(static_cast<std::size_t>(n));
  }
  return fd;
}

std::string read_answer(int fd) {
  std::string answer;
  char buffer[4096];
  for (;;) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  const linger reset{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(fd);
  return answer;
}

bool is_listener_answer(const std::string& answer) {
  for (auto status : {oauth::kStatusOk, oauth::kStatusBadRequest, oauth::kStatusNotFound}) {
    for (auto message : {oauth::kMessageComplete, oauth::kMessageCancelled, oauth::kMessageMissingCode,
                         oauth::kMessageMissingState, oauth::kMessageStateMismatch, oauth::kMessageMissingFlow, oauth::kMessageMalformed,
                         oauth::kMessageNotFound}) {
      if (answer == oauth::answer_bytes(status, message)) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A request larger than the listener's head cap shows nothing new.
  if (size > 20000) return 0;
  auto listener = oauth::LoopbackListener::bind();
  if (!listener) fuzz::property_broken("cannot bind the listener: " + listener.error().message);
  const std::uint16_t port = listener->port();

  std::string request(reinterpret_cast<const char*>(data), size);
  request += "\r\n\r\n";
  const int fuzzed = send_request(port, request);
  const int cancel = send_request(port, kCancel);
  auto result = oauth::wait_for_callback(std::move(*listener), kState, std::chrono::seconds(30));

  const std::string fuzzed_answer = read_answer(fuzzed);
  const std::string cancel_answer = read_answer(cancel);
  // Connections are served side by side: when the cancel ended the wait
  // first, the fuzzed request may be closed unanswered.
  fuzz::check(is_listener_answer(fuzzed_answer) || (fuzzed_answer.empty() && !cancel_answer.empty()),
              "the request got an answer the listener never gives");
  // Answered only when the fuzzed request did not end the wait.
  fuzz::check(cancel_answer.empty() || is_listener_answer(cancel_answer), "the cancel got a foreign answer");
  if (result) {
    fuzz::check(fuzzed_answer == oauth::answer_bytes(oauth::kStatusOk, oauth::kMessageComplete),
                "a sign-in was taken but the browser was not told it is complete");
  } else {
    fuzz::check(!result.error().message.empty(), "a failed wait without text");
  }
  return 0;
}
