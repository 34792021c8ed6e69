/*
 * Starts argv through spawn_in_new_session and, only on success, hands the child to
 * reap_in_background.
 */
#include "platform/system.hpp"
#include "session_spawn.hpp"

namespace platform {

Result<> spawn_detached(const std::vector<std::string>& argv) {
  auto child = gtk::spawn_in_new_session(argv);
  if (!child) return std::unexpected(child.error());
  gtk::reap_in_background(*child);
  return {};
}

}  // namespace platform
