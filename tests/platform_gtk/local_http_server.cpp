/*
 * Binds a loopback listener in the constructor and hands it to one accepting thread, which starts
 * a further thread for each client it accepts. Such a thread reads up to the end of the request
 * headers, looks the path up in the fixed pages and sends one response. Both kinds of thread poll
 * with a 100 ms limit to notice the atomic stop flag, and the destructor waits for them before it
 * returns.
 */
#include "local_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace gtk_test {

LocalHttpServer::LocalHttpServer(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  // Port 0 made the system pick a free port, so the real number has to be read back.
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
  // The flag goes first, so the accept that fails after the shutdown ends the loop. Closing waits
  // for the join, as serve uses the descriptor until then.
  stopping_ = true;
  shutdown(listener_, SHUT_RDWR);
  thread_.join();
  close(listener_);
}

std::string LocalHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LocalHttpServer::serve() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    connections_.emplace_back([this, client] {
      answer(client);
      close(client);
    });
  }
  for (auto& connection : connections_) connection.join();
}

void LocalHttpServer::answer(int client) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    if (stopping_) return;
    pollfd p{client, POLLIN, 0};
    int ready = poll(&p, 1, 100);
    if (ready == 0) continue;
    if (ready < 0) return;
    ssize_t n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  // "GET /path?query HTTP/1.1"
  std::size_t start = request.find(' ') + 1;
  // For "GET /a?x=1 HTTP/1.1" start is 4 and end is 6, so the page looked up is "/a".
  std::size_t end = request.find_first_of(" ?", start);
  std::string path = request.substr(start, end - start);
  auto page = pages_.find(path);
  std::string status = page == pages_.end() ? "404 Not Found" : "200 OK";
  std::string body = page == pages_.end() ? "<!doctype html><title>missing</title>" : page->second;
  std::string response = "HTTP/1.1 " + status +
                         "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                         "Connection: close\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n" + body;
  std::size_t sent = 0;
  while (sent < response.size()) {
    // One send may take only part of the response. MSG_NOSIGNAL turns a closed connection into an
    // error instead of SIGPIPE.
    ssize_t n = send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace gtk_test
