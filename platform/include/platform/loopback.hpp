#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/native_handle.hpp"
#include "platform/result.hpp"

namespace platform {

// Errors of these sockets carry the system's description of the error
// followed by " (os error <number>)".

// One listener serves many connections on one thread: it waits for activity
// on all of them at once (LoopbackListener::wait) and then takes only what
// has arrived, so a slow or silent peer never holds up the others. (This
// replaced a blocking receive with a per-connection read time limit; on
// Windows, WSAPoll and non-blocking reads serve the same way.)

// One accepted TCP connection; closed when the object goes away.
class LoopbackConnection {
 public:
  LoopbackConnection(LoopbackConnection&& other) noexcept;
  LoopbackConnection& operator=(LoopbackConnection&& other) noexcept;
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;
  ~LoopbackConnection();

  // Reads what has arrived, up to the buffer's size, without waiting:
  // nothing when no byte is waiting, 0 when the peer has closed its side.
  Result<std::optional<std::size_t>> receive_waiting(std::span<char> buffer);

  // Writes all of `bytes`, waiting while the system's buffer is full. A peer
  // that has gone away is an error, never a signal that ends the process.
  Result<> send_all(std::string_view bytes);

 private:
  friend class LoopbackListener;
  explicit LoopbackConnection(NativeHandle socket) : handle_(socket) {}
  void close();
  NativeHandle handle_;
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

  // Returns once a connection is waiting to be accepted, one of
  // `connections` has something to read (data, its peer's close, or an
  // error), or `limit` has passed, whichever comes first; it may also return
  // early for no reason, so callers test again what they wait for. An error
  // only when the wait itself fails.
  Result<> wait(std::span<const LoopbackConnection* const> connections, std::chrono::milliseconds limit) const;

  void close();

 private:
  LoopbackListener(NativeHandle socket, std::uint16_t port) : handle_(socket), port_(port) {}
  NativeHandle handle_;
  std::uint16_t port_ = 0;
};

}  // namespace platform
