#include "hub.hpp"

namespace platform::headless::detail {

Hub& hub() {
  // Never destroyed: detached product threads (the input listener, the hook
  // thread) still wait on it when the process exits, and destroying a
  // condition variable with waiters blocks exit forever.
  static Hub* instance = new Hub;
  return *instance;
}

void touch() {
  ++hub().version;
  hub().changed.notify_all();
}

}  // namespace platform::headless::detail
