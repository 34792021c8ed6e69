#pragma once
// An HTTPS server for tests with a certificate authority made for it alone:
// a fresh CA key and certificate, and a server certificate for 127.0.0.1
// signed by it. Clients trust it through ca_pem(); nothing on the system
// changes. Binds 127.0.0.1 on a port the OS picks and answers each
// connection on its own thread with the bytes the handler gives for the
// request target.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_http {

class TlsTestServer {
 public:
  // The whole answer (status line, headers, body) for a request target.
  using Handler = std::function<std::string(const std::string& target)>;
  explicit TlsTestServer(Handler handler);
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  // "https://127.0.0.1:<port>"
  std::string base_url() const;
  // The certificate authority that signed the server's certificate.
  const std::string& ca_pem() const { return ca_pem_; }
  // The targets requested so far.
  std::vector<std::string> targets() const;

 private:
  struct Tls;
  void accept_loop();
  void serve(int fd);

  Handler handler_;
  std::unique_ptr<Tls> tls_;
  std::string ca_pem_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// A certificate authority that signed nothing the server holds.
std::string unrelated_ca_pem();

}  // namespace testing_http
