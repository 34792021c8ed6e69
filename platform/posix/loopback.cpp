#include "platform/loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {
namespace {

std::unexpected<Error> socket_error(int error_number) {
  return failure(std::system_category().message(error_number) + " (os error " + std::to_string(error_number) +
                 ")");
}

int fd_of(NativeHandle handle) { return static_cast<int>(handle.value()); }

}  // namespace

LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept
    : handle_(other.handle_.release()) {}

LoopbackConnection& LoopbackConnection::operator=(LoopbackConnection&& other) noexcept {
  // Without this test a move onto itself would close the very connection it should keep.
  if (this != &other) {
    close();
    handle_ = other.handle_.release();
  }
  return *this;
}

LoopbackConnection::~LoopbackConnection() { close(); }

void LoopbackConnection::close() {
  if (handle_.open()) ::close(fd_of(handle_.release()));
}

Result<std::optional<std::size_t>> LoopbackConnection::receive_waiting(std::span<char> buffer) {
  for (;;) {
    // MSG_DONTWAIT applies to this call alone; the socket stays blocking, which send_all relies on
    // to wait for room.
    const ssize_t n = ::recv(fd_of(handle_), buffer.data(), buffer.size(), MSG_DONTWAIT);
    // For a non-empty buffer, 0 means the other end has finished sending, while nullopt means that
    // nothing has arrived yet.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
    if (errno != EINTR) return socket_error(errno);
  }
}

Result<> LoopbackConnection::send_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // A closed connection should come back as an EPIPE error; without MSG_NOSIGNAL it would raise
    // SIGPIPE, which ends the process by default.
    const ssize_t n = ::send(fd_of(handle_), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return socket_error(errno);
    if (n == 0) return socket_error(EPIPE);
    // send may take only part of the bytes, so the loop goes on with the remainder.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<LoopbackListener> LoopbackListener::open() {
  // Non-blocking from the start, so accept only ever takes what is waiting.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return socket_error(errno);
  // Owns fd from here on, so each early return below also closes it. The error is built from errno
  // before that close can change it.
  LoopbackListener listener(NativeHandle::of(fd), 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname reads the choice back after bind.
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return socket_error(errno);
  if (::listen(fd, 128) != 0) return socket_error(errno);
  socklen_t length = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) return socket_error(errno);
  listener.port_ = ntohs(addr.sin_port);
  return listener;
}

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept
    : handle_(other.handle_.release()), port_(other.port_) {}

LoopbackListener& LoopbackListener::operator=(LoopbackListener&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_.release();
    port_ = other.port_;
  }
  return *this;
}

LoopbackListener::~LoopbackListener() { close(); }

void LoopbackListener::close() {
  if (handle_.open()) ::close(fd_of(handle_.release()));
}

Result<std::optional<LoopbackConnection>> LoopbackListener::accept() {
  for (;;) {
    // The accepted connection does not inherit the listener's non-blocking mode.
    const int fd = ::accept4(fd_of(handle_), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return LoopbackConnection(NativeHandle::of(fd));
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
    if (errno != EINTR) return socket_error(errno);
  }
}

Result<> LoopbackListener::wait(std::span<const LoopbackConnection* const> connections,
                                std::chrono::milliseconds limit) const {
  std::vector<pollfd> watched;
  watched.reserve(connections.size() + 1);
  // Watching the listener as well lets a new connection end the wait.
  watched.push_back({fd_of(handle_), POLLIN, 0});
  // poll reports hang-ups and errors without being asked, so a broken connection ends the wait
  // too. The pointers must not be null.
  for (const LoopbackConnection* connection : connections) watched.push_back({fd_of(connection->handle_), POLLIN, 0});
  // A negative limit becomes 0 and returns at once, since poll would take it as waiting forever.
  // One above INT_MAX is cut to that value, about 24 days, instead of overflowing the int.
  const auto millis = std::max<std::chrono::milliseconds::rep>(0, std::min<std::chrono::milliseconds::rep>(limit.count(), INT_MAX));
  // An interrupted wait is one of the early returns callers allow for.
  if (::poll(watched.data(), watched.size(), static_cast<int>(millis)) < 0 && errno != EINTR) return socket_error(errno);
  // Success does not tell what is ready, or whether the time ran out; the caller finds out by
  // trying accept and receive_waiting.
  return {};
}

}  // namespace platform
