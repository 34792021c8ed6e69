#pragma once
// A plain TCP client for talking to the loopback listener byte by byte.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace raw_client {

// An open connection to 127.0.0.1:port; closed on destruction.
class Connection {
 public:
  // Empty when the connection was refused.
  static std::optional<Connection> open(std::uint16_t port);
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&&) = delete;
  ~Connection();

  void send(std::string_view bytes);
  // Tells the peer nothing more will come.
  void finish_sending();
  // Everything until the peer closes (or `limit` passes).
  std::string read_all(std::chrono::milliseconds limit = std::chrono::seconds(30));

 private:
  explicit Connection(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Sends `bytes`, ends the sending side and reads the whole answer.
std::string exchange(std::uint16_t port, std::string_view bytes);

// True when nothing listens on the port any more.
bool refused(std::uint16_t port);

}  // namespace raw_client
