#include <sys/wait.h>

#include <iostream>
#include <sstream>

#include "../session_spawn.hpp"
#include "platform/system.hpp"

namespace platform {
namespace {

// The address is left out: it may be a sign-in address carrying a secret.
void report_opener_end(int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  std::ostringstream line;
  line << "could not open the browser: 'xdg-open' ";
  if (WIFEXITED(status)) {
    line << "exited with status " << WEXITSTATUS(status);
  } else {
    line << "was ended by signal " << WTERMSIG(status);
  }
  line << "\n";
  std::cerr << line.str() << std::flush;
}

}  // namespace

Result<> open_in_browser(const std::string& url) {
  if (url.empty()) return failure("no address to open");
  // The address is one argument: no shell ever parses it.
  auto child = posix::spawn_in_new_session({"xdg-open", url});
  if (!child) return std::unexpected(child.error());
  // xdg-open may keep a browser in the foreground for as long as it runs;
  // nobody waits for it, and how it ended is only worth a diagnostic.
  posix::reap_in_background(*child, report_opener_end);
  return {};
}

}  // namespace platform
