/*
 * Serves scripted HTTP/1.1 answers on loopback. The acceptor thread polls for connections and
 * starts a worker for each; the worker reads one request, records it, and passes it with an
 * Exchange to the test's handler, then closes the connection. mutex_ guards the recorded requests
 * and the open descriptors, and changed_ wakes handlers that wait for a condition or for the stop.
 * Shutdown depends on its order: set stopping_, release blocked reads and waits, then join the
 * acceptor before the workers.
 */
#include "http_test_server.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "loopback_socket.hpp"

namespace testing_http {
namespace {

// Sizes are compared first, so std::equal cannot run past the end of b. The casts matter because
// std::tolower is undefined for negative char values.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string reason_for(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that hung
    // up into an error return instead of a SIGPIPE that would end the test process; the rest is
    // then dropped, which tests that cut a transfer short rely on.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) return v;
  return std::nullopt;
}

void Exchange::reply(int status, std::string_view body, std::vector<std::pair<std::string, std::string>> headers) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason_for(status) + "\r\n";
  bool has_length = false;
  for (const auto& [n, v] : headers) {
    head += n + ": " + v + "\r\n";
    // A Content-Length given by the test wins, which lets it announce a length that differs from
    // the body.
    if (iequals(n, "Content-Length")) has_length = true;
  }
  if (!has_length) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  // serve() handles one request per connection, so the client is told not to reuse it.
  head += "Connection: close\r\n\r\n";
  write_raw(head);
  write_raw(body);
}

void Exchange::write_raw(std::string_view bytes) { write_all(fd_, bytes); }

void Exchange::stall() {
  wait_for([] { return false; });
}

void Exchange::wait_for(const std::function<bool()>& condition) {
  std::unique_lock lock(server_.mutex_);
  // The condition is evaluated with the server's mutex held, so it must not call requests() or
  // notify(), which lock it too. Testing stopping_ first lets the destructor end any wait.
  server_.changed_.wait(lock, [&] { return server_.stopping_.load() || condition(); });
}

HttpTestServer::HttpTestServer(Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = listen_on_loopback(port_);
  acceptor_ = std::thread([this] { accept_loop(); });
}

HttpTestServer::~HttpTestServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Wakes workers blocked in recv, which notify_all cannot reach. The descriptors stay open
    // here; each worker closes its own.
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  // The acceptor is the only thread that adds to workers_, so it has to be finished before the
  // loop below walks the list.
  acceptor_.join();
  ::close(listen_fd_);
  for (auto& w : workers_) w.join();
}

std::string HttpTestServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<ReceivedRequest> HttpTestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Taking the mutex, even for an empty block, closes a gap: a handler that has just found its
// condition false still holds it until it sleeps, so the wake-up cannot fall in between and be
// lost.
void HttpTestServer::notify() {
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

void HttpTestServer::accept_loop() {
  while (!stopping_) {
    int fd = accept_when_ready(listen_fd_);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // Tested again under the lock, because the destructor may have gone through open_fds_ since
    // the loop test. A connection added after that would not be shut down, and joining its worker
    // could block.
    if (stopping_) {
      ::close(fd);
      break;
    }
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void HttpTestServer::serve(int fd) {
  std::string data;
  char buf[4096];
  size_t head_end = std::string::npos;
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  if (head_end != std::string::npos) {
    ReceivedRequest req;
    std::string_view head(data.data(), head_end);
    size_t line_end = head.find("\r\n");
    std::string_view line = head.substr(0, line_end);
    size_t sp1 = line.find(' ');
    // For "GET /path?q=1 HTTP/1.1" the spaces are at 3 and 13, so the target starts at 4 and is 13
    // - 3 - 1 = 9 characters long.
    size_t sp2 = line.find(' ', sp1 + 1);
    req.method = std::string(line.substr(0, sp1));
    req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    // head excludes the blank line, so a request without header lines has no CRLF left in it; pos
    // then starts at the end and the loop is skipped.
    size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
      size_t end = head.find("\r\n", pos);
      if (end == std::string_view::npos) end = head.size();
      std::string_view h = head.substr(pos, end - pos);
      size_t colon = h.find(':');
      if (colon != std::string_view::npos) {
        std::string_view v = h.substr(colon + 1);
        while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
        req.headers.emplace_back(std::string(h.substr(0, colon)), std::string(v));
      }
      pos = end + 2;
    }
    size_t length = 0;
    if (auto cl = req.header("Content-Length")) length = std::stoul(*cl);
    // The reads for the head may already have brought in part of the body; it starts after the 4
    // bytes of the blank line.
    std::string body = data.substr(head_end + 4);
    while (body.size() < length) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      body.append(buf, static_cast<size_t>(n));
    }
    // Without a Content-Length the length is 0 and the body is recorded as empty; bytes beyond the
    // length are cut off.
    req.body = body.substr(0, std::min(body.size(), length));
    {
      std::lock_guard lock(mutex_);
      // Recorded before the handler runs, so a test that has received its answer can count on
      // finding the request.
      requests_.push_back(req);
    }
    changed_.notify_all();
    Exchange exchange(*this, fd);
    handler_(req, exchange);
  }
  // Held until the descriptor is closed. Otherwise the destructor could shut down a number that
  // the system had already given to another socket.
  std::lock_guard lock(mutex_);
  open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

}  // namespace testing_http
