#pragma once
// A small HTTP/1.1 server for tests: binds 127.0.0.1 on a port the OS picks,
// answers each connection on its own thread through a handler the test gives,
// and records every request it read.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace testing_http {

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // First header of that name (case-insensitive), if any.
  std::optional<std::string> header(std::string_view name) const;
};

class HttpTestServer;

// One accepted connection, for the handler to answer.
class Exchange {
 public:
  // A complete answer with Content-Length and Connection: close.
  void reply(int status, std::string_view body, std::vector<std::pair<std::string, std::string>> headers = {});
  // Bytes exactly as given.
  void write_raw(std::string_view bytes);
  // Blocks until the server is being stopped (a peer that never answers).
  void stall();
  // Blocks until `condition` holds or the server is being stopped.
  void wait_for(const std::function<bool()>& condition);

 private:
  friend class HttpTestServer;
  Exchange(HttpTestServer& server, int fd) : server_(server), fd_(fd) {}
  HttpTestServer& server_;
  int fd_;
};

class HttpTestServer {
 public:
  using Handler = std::function<void(const ReceivedRequest&, Exchange&)>;
  explicit HttpTestServer(Handler handler);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string base_url() const;
  std::vector<ReceivedRequest> requests() const;
  // Wakes handlers blocked in Exchange::wait_for to test their condition again.
  void notify();

 private:
  friend class Exchange;
  void accept_loop();
  void serve(int fd);

  Handler handler_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ReceivedRequest> requests_;
  std::vector<int> open_fds_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace testing_http
