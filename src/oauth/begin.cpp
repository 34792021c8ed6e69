#include "oauth/begin.hpp"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "dialogs/message.hpp"
#include "oauth/flow.hpp"
#include "state/app_state.hpp"
#include "text/one_line.hpp"

namespace oauth {
namespace {

void report_failure(const std::string& message) {
  const std::string line = "native sign-in failed: " + text::one_line(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  dialogs::show_error("Sign-in failed", message);
}

}  // namespace

void begin(platform::AppHandle app) {
  auto state = state::AppState::of(app);
  if (!state) return;
  if (state->signin_in_progress.exchange(true)) {
    // The notice waits in a loop of its own, where the page may ask again:
    // those starts are ignored rather than stacking more notices.
    if (state->signin_notice_open.exchange(true)) return;
    dialogs::show_info("Sign-in in progress", "Complete Google sign-in in your browser, then return to Nuvra Parlora.");
    state->signin_notice_open = false;
    return;
  }
  std::string base_url = state->base_url();
  try {
    std::thread([app = std::move(app), base_url = std::move(base_url), state] {
      try {
        if (auto result = run_flow(app, base_url); !result) report_failure(result.error().message);
      } catch (const std::exception& e) {
        // Out of memory and the like: still a failed sign-in, not a dead program.
        report_failure(e.what());
      }
      // Still set while the error dialog was open: a start meanwhile only
      // showed "Sign-in in progress".
      state->signin_in_progress = false;
    }).detach();
  } catch (const std::system_error& e) {
    state->signin_in_progress = false;
    report_failure(std::string("could not start the sign-in worker: ") + e.what());
  }
}

}  // namespace oauth
