#pragma once
#include <cstdint>

#include "platform/result.hpp"

namespace oauth {

// A TCP listener on 127.0.0.1, closed when the object goes away.
class LoopbackListener {
 public:
  // Binds 127.0.0.1 on a port the operating system chooses.
  static platform::Result<LoopbackListener> bind();

  LoopbackListener(LoopbackListener&& other) noexcept;
  LoopbackListener& operator=(LoopbackListener&& other) noexcept;
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener();

  std::uint16_t port() const { return port_; }
  int fd() const { return fd_; }
  void close();

 private:
  LoopbackListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace oauth
