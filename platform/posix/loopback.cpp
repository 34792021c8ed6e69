#include "platform/loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace platform {
namespace {

std::unexpected<Error> socket_error(int error_number) {
  return failure(std::system_category().message(error_number) + " (os error " + std::to_string(error_number) +
                 ")");
}

int fd_of(std::uintptr_t handle) { return static_cast<int>(handle); }

}  // namespace

LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)) {}

LoopbackConnection& LoopbackConnection::operator=(LoopbackConnection&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, kNoHandle);
  }
  return *this;
}

LoopbackConnection::~LoopbackConnection() { close(); }

void LoopbackConnection::close() {
  if (handle_ != kNoHandle) ::close(fd_of(std::exchange(handle_, kNoHandle)));
}

Result<> LoopbackConnection::set_read_time_limit(std::chrono::milliseconds limit) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
  timeval value{};
  value.tv_sec = static_cast<time_t>(micros / 1'000'000);
  value.tv_usec = static_cast<suseconds_t>(micros % 1'000'000);
  if (::setsockopt(fd_of(handle_), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) != 0) return socket_error(errno);
  return {};
}

Result<std::size_t> LoopbackConnection::receive(std::span<char> buffer) {
  for (;;) {
    const ssize_t n = ::recv(fd_of(handle_), buffer.data(), buffer.size(), 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return socket_error(errno);
  }
}

Result<> LoopbackConnection::send_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd_of(handle_), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return socket_error(errno);
    if (n == 0) return socket_error(EPIPE);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<LoopbackListener> LoopbackListener::open() {
  // Non-blocking from the start, so accept only ever takes what is waiting.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return socket_error(errno);
  LoopbackListener listener(static_cast<Handle>(fd), 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return socket_error(errno);
  if (::listen(fd, 128) != 0) return socket_error(errno);
  socklen_t length = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) return socket_error(errno);
  listener.port_ = ntohs(addr.sin_port);
  return listener;
}

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)), port_(other.port_) {}

LoopbackListener& LoopbackListener::operator=(LoopbackListener&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, kNoHandle);
    port_ = other.port_;
  }
  return *this;
}

LoopbackListener::~LoopbackListener() { close(); }

void LoopbackListener::close() {
  if (handle_ != kNoHandle) ::close(fd_of(std::exchange(handle_, kNoHandle)));
}

Result<std::optional<LoopbackConnection>> LoopbackListener::accept() {
  for (;;) {
    // The accepted connection does not inherit the listener's non-blocking mode.
    const int fd = ::accept4(fd_of(handle_), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return LoopbackConnection(static_cast<Handle>(fd));
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
    if (errno != EINTR) return socket_error(errno);
  }
}

}  // namespace platform
