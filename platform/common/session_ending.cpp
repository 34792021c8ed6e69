#include "engine.hpp"

namespace platform {

// The exit an installer or the end of the session asks for: the exit path
// (the forced push-to-talk release and its scripts) runs here, inside the
// window's message, and the main loop then ends on its own.
void Engine::session_ending() {
  if (phase_.load() != Phase::Running) return;
  begin_exit(0);
  run_loop_while([this] { return !scripts_->idle(); }, drain_deadline_);
}

}  // namespace platform
