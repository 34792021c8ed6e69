#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (port chosen by the system) that
// serves fixed pages, one request per connection, each connection on a
// thread of its own (browsers open connections they may never use).
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gtk_test {

class LocalHttpServer {
 public:
  // path (without query) -> HTML body
  explicit LocalHttpServer(std::map<std::string, std::string> pages);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  std::string url(const std::string& path) const;

 private:
  void serve();
  void answer(int client);

  std::map<std::string, std::string> pages_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::vector<std::thread> connections_;  // touched by the accepting thread only
};

}  // namespace gtk_test
