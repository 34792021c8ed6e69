#include <sys/wait.h>

#include "../posix/session_spawn.hpp"
#include "platform/system.hpp"

namespace platform {
namespace {

// xdg-open normally hands the address over and ends at once; one that keeps
// a browser in the foreground is taken as started.
constexpr std::chrono::milliseconds kOpenerWait{2000};

}  // namespace

Result<> open_in_browser(const std::string& url) {
  if (url.empty()) return failure("no address to open");
  // The address is one argument: no shell ever parses it.
  auto child = posix::spawn_in_new_session({"xdg-open", url});
  if (!child) return std::unexpected(child.error());
  auto status = posix::wait_briefly(*child, kOpenerWait);
  if (!status) return {};
  if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return {};
  if (WIFEXITED(*status)) {
    return failure("'xdg-open' could not open '" + url + "' (exit status " +
                   std::to_string(WEXITSTATUS(*status)) + ")");
  }
  return failure("'xdg-open' was ended by signal " + std::to_string(WTERMSIG(*status)));
}

}  // namespace platform
