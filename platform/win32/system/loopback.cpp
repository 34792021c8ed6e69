#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "platform/loopback.hpp"
#include "support/error_text.hpp"

namespace platform {
namespace {

std::unexpected<Error> socket_error(int code) { return failure(win32::os_error_text(static_cast<std::uint32_t>(code))); }
std::unexpected<Error> last_socket_error() { return socket_error(WSAGetLastError()); }

SOCKET socket_of(NativeHandle handle) { return static_cast<SOCKET>(handle.value()); }

// Winsock is started once for the process and never stopped: sockets may
// live until exit.
Result<> start_winsock() {
  static int status = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (status != 0) return socket_error(status);
  return {};
}

}  // namespace

LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept
    : handle_(other.handle_.release()) {}

LoopbackConnection& LoopbackConnection::operator=(LoopbackConnection&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_.release();
  }
  return *this;
}

LoopbackConnection::~LoopbackConnection() { close(); }

void LoopbackConnection::close() {
  if (handle_.open()) ::closesocket(socket_of(handle_.release()));
}

// Connections keep the listener's non-blocking mode (Windows hands it on
// to accepted sockets): a read takes only what has arrived.
Result<std::optional<std::size_t>> LoopbackConnection::receive_waiting(std::span<char> buffer) {
  const int wanted = static_cast<int>(std::min<std::size_t>(buffer.size(), 1 << 30));
  const int n = ::recv(socket_of(handle_), buffer.data(), wanted, 0);
  if (n >= 0) return static_cast<std::size_t>(n);
  const int code = WSAGetLastError();
  if (code == WSAEWOULDBLOCK) return std::nullopt;
  return socket_error(code);
}

// Windows has no SIGPIPE: a peer that went away is WSAECONNRESET here. A
// full send buffer is waited out.
Result<> LoopbackConnection::send_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 30));
    const int n = ::send(socket_of(handle_), bytes.data(), chunk, 0);
    if (n == SOCKET_ERROR) {
      const int code = WSAGetLastError();
      if (code != WSAEWOULDBLOCK) return socket_error(code);
      WSAPOLLFD writable{socket_of(handle_), POLLWRNORM, 0};
      if (::WSAPoll(&writable, 1, -1) == SOCKET_ERROR) return last_socket_error();
      continue;
    }
    if (n == 0) return socket_error(WSAECONNRESET);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<LoopbackListener> LoopbackListener::open() {
  if (auto started = start_winsock(); !started) return std::unexpected(started.error());
  // Not inheritable: a started script must not keep the port open.
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return last_socket_error();
  LoopbackListener listener(NativeHandle::of(s), 0);
  // No other socket may bind the same port on top of ours and take the
  // callback meant for us.
  // https://learn.microsoft.com/windows/win32/winsock/using-so-reuseaddr-and-so-exclusiveaddruse
  BOOL exclusive = TRUE;
  if (::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                   sizeof exclusive) != 0) {
    return last_socket_error();
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return last_socket_error();
  if (::listen(s, SOMAXCONN) != 0) return last_socket_error();
  u_long non_blocking = 1;
  if (::ioctlsocket(s, FIONBIO, &non_blocking) != 0) return last_socket_error();
  int length = sizeof addr;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &length) != 0) return last_socket_error();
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
  if (handle_.open()) ::closesocket(socket_of(handle_.release()));
}

Result<std::optional<LoopbackConnection>> LoopbackListener::accept() {
  const SOCKET s = ::accept(socket_of(handle_), nullptr, nullptr);
  if (s == INVALID_SOCKET) {
    const int code = WSAGetLastError();
    if (code == WSAEWOULDBLOCK) return std::nullopt;
    return socket_error(code);
  }
  return LoopbackConnection(NativeHandle::of(s));
}

// WSAPoll rather than select: no limit of 64 sockets.
Result<> LoopbackListener::wait(std::span<const LoopbackConnection* const> connections,
                                std::chrono::milliseconds limit) const {
  std::vector<WSAPOLLFD> watched;
  watched.reserve(connections.size() + 1);
  watched.push_back({socket_of(handle_), POLLRDNORM, 0});
  for (const LoopbackConnection* connection : connections) {
    watched.push_back({socket_of(connection->handle_), POLLRDNORM, 0});
  }
  const auto millis = std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, INT_MAX);
  if (::WSAPoll(watched.data(), static_cast<ULONG>(watched.size()), static_cast<INT>(millis)) == SOCKET_ERROR) {
    return last_socket_error();
  }
  return {};
}

}  // namespace platform
