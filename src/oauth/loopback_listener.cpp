#include "oauth/loopback_listener.hpp"

namespace oauth {

platform::Result<LoopbackListener> LoopbackListener::bind() {
  auto socket = platform::LoopbackListener::open();
  if (!socket) return std::unexpected(socket.error());
  return LoopbackListener(std::move(*socket));
}

}  // namespace oauth
