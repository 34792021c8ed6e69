/*
 * Makes the loopback listening socket and accepts from it with a short wait, so that an accept
 * loop can look at its stop flag between calls.
 */
#include "loopback_socket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_http {

int listen_on_loopback(std::uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("test server: socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free one, so tests can run side by side; getsockname below
  // then reads back which one it was.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("test server: bind/listen failed");
  }
  port = ntohs(addr.sin_port);
  return fd;
}

int accept_when_ready(int listen_fd) {
  pollfd p{listen_fd, POLLIN, 0};
  // A timeout, a poll error and a failed accept all come back as a negative value, which the
  // accept loops treat as "try again".
  if (::poll(&p, 1, 20) <= 0) return -1;
  return ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
}

}  // namespace testing_http
