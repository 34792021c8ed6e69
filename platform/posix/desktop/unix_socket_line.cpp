/*
 * Moves newline-ended text over Unix stream sockets, on a descriptor that the caller owns and
 * closes. A time limit set on the socket beforehand bounds each single recv or send, and read_line
 * and write_all report its expiry like any other failure.
 */
#include "unix_socket_line.hpp"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::posix {

Result<sockaddr_un> unix_socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // The ending zero byte needs room too: with the 108 bytes Linux gives sun_path, a path of 107
  // bytes is the longest accepted.
  if (text.size() >= sizeof address.sun_path) return failure("socket path '" + text + "' is too long");
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

void limit_socket_time(int fd, std::chrono::milliseconds limit) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
  // 2500 ms becomes 2 s and 500000 us. A limit of 0 would switch the timeout off.
  tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

std::optional<std::string> read_line(int fd, std::size_t max_size) {
  std::string line;
  char buffer[512];
  while (true) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    for (ssize_t i = 0; i < n; ++i) {
      // Bytes that arrived behind the line feed are dropped with the buffer, so a connection
      // carries one line each way.
      if (buffer[i] == '\n') return line;
      line.push_back(buffer[i]);
    }
    if (line.size() > max_size) return std::nullopt;
  }
}

bool write_all(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // With MSG_NOSIGNAL a peer that has gone away gives EPIPE instead of a SIGPIPE, which would
    // end the process by default.
    ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace platform::posix
