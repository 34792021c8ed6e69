#include "hub.hpp"

namespace platform::headless::detail {

Hub& hub() {
  static Hub instance;
  return instance;
}

void touch() {
  ++hub().version;
  hub().changed.notify_all();
}

}  // namespace platform::headless::detail
