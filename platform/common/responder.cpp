/*
 * Settles a call once: resolve, reject and the destructor all go through Shared::answer, where the
 * first takes the sink and the rest do nothing.
 */
#include <mutex>

#include "platform/invoke.hpp"

namespace platform {

struct Responder::Shared {
  std::mutex mutex;
  Sink sink;
  bool answered = false;

  void answer(bool ok, const nlohmann::json& value) {
    // Moved out under the lock but run after it, so a sink may call answered() without a deadlock.
    Sink taken;
    {
      std::lock_guard lock(mutex);
      if (answered) return;
      answered = true;
      taken = std::move(sink);
    }
    if (taken) taken(ok, value);
  }
};

Responder::Responder(Sink sink) : shared_(std::make_shared<Shared>()) {
  shared_->sink = std::move(sink);
}

Responder::Responder(Responder&&) noexcept = default;
Responder& Responder::operator=(Responder&&) noexcept = default;

// A moved-from Responder has no shared_ and stays silent.
Responder::~Responder() {
  // Every call is answered exactly once, even when a handler forgot to.
  if (shared_) shared_->answer(false, "command was dropped without an answer");
}

void Responder::resolve(const nlohmann::json& value) { shared_->answer(true, value); }

void Responder::reject(const nlohmann::json& value) { shared_->answer(false, value); }

bool Responder::answered() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->answered;
}

}  // namespace platform
