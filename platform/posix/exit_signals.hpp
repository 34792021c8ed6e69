#pragma once
// The signals that ask a desktop program to end (SIGTERM from a session that
// logs out, SIGINT from a terminal's Ctrl+C, SIGHUP from a closed terminal)
// become an ordinary exit request, so the program ends as Quit ends it: the
// microphone released, the exit path run, status 0.
#include <functional>

namespace platform::posix {

// From now on SIGTERM, SIGINT and SIGHUP call `request_exit` with the
// signal's number, on a watcher thread of its own (never in the signal
// handler), once: after the first of them the three get their default
// action back, so a second one ends a program that hangs on its way out.
// A later call replaces the function; an empty one gives the three their
// default action back (an event loop that has ended cannot take a request).
void request_exit_on_signals(std::function<void(int signal)> request_exit);

}  // namespace platform::posix
