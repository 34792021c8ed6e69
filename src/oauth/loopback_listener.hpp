#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "platform/loopback.hpp"
#include "platform/result.hpp"

namespace oauth {

// The TCP listener on 127.0.0.1 behind the redirect URI, closed when the
// object goes away.
class LoopbackListener {
 public:
  // Binds 127.0.0.1 on a port the operating system chooses.
  static platform::Result<LoopbackListener> bind();

  std::uint16_t port() const { return socket_.port(); }
  // The next waiting connection, or nothing when none is waiting.
  platform::Result<std::optional<platform::LoopbackConnection>> accept() { return socket_.accept(); }
  // Until a connection is waiting, one of `connections` has something to
  // read, or `limit` has passed; it may return early.
  platform::Result<> wait(std::span<const platform::LoopbackConnection* const> connections,
                          std::chrono::milliseconds limit) const {
    return socket_.wait(connections, limit);
  }
  void close() { socket_.close(); }

 private:
  explicit LoopbackListener(platform::LoopbackListener socket) : socket_(std::move(socket)) {}
  platform::LoopbackListener socket_;
};

}  // namespace oauth
