#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/result.hpp"

namespace platform {

// Errors of these sockets carry the system's description of the error
// followed by " (os error <number>)".

// One accepted TCP connection; closed when the object goes away. Its reads
// and writes wait, reads no longer than the read time limit once one is set.
class LoopbackConnection {
 public:
  LoopbackConnection(LoopbackConnection&& other) noexcept;
  LoopbackConnection& operator=(LoopbackConnection&& other) noexcept;
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;
  ~LoopbackConnection();

  // Each later read gives up, with an error, after waiting this long.
  Result<> set_read_time_limit(std::chrono::milliseconds limit);

  // Reads what has arrived, up to the buffer's size, waiting for at least one
  // byte. 0 when the peer has closed its side; a time-out is an error.
  Result<std::size_t> receive(std::span<char> buffer);

  // Writes all of `bytes`. A peer that has gone away is an error, never a
  // signal that ends the process.
  Result<> send_all(std::string_view bytes);

 private:
  friend class LoopbackListener;
  // The system's socket handle.
  using Handle = std::uintptr_t;
  static constexpr Handle kNoHandle = ~Handle{0};
  explicit LoopbackConnection(Handle handle) : handle_(handle) {}
  void close();
  Handle handle_ = kNoHandle;
};

// A TCP listener on 127.0.0.1 whose accept never waits; closed when the
// object goes away, after which connections to its port are refused.
class LoopbackListener {
 public:
  // Listens on 127.0.0.1 on a port the operating system chooses.
  static Result<LoopbackListener> open();

  LoopbackListener(LoopbackListener&& other) noexcept;
  LoopbackListener& operator=(LoopbackListener&& other) noexcept;
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener();

  std::uint16_t port() const { return port_; }

  // The next waiting connection, or nothing when none is waiting.
  Result<std::optional<LoopbackConnection>> accept();

  void close();

 private:
  using Handle = LoopbackConnection::Handle;
  static constexpr Handle kNoHandle = LoopbackConnection::kNoHandle;
  LoopbackListener(Handle handle, std::uint16_t port) : handle_(handle), port_(port) {}
  Handle handle_ = kNoHandle;
  std::uint16_t port_ = 0;
};

}  // namespace platform
