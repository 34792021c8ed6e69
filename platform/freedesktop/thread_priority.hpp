#pragma once
// The input threads wait on the X server nearly all the time, and a press
// must reach the page while the user's game keeps every core busy: they ask
// for the scheduling a desktop program may have without privileges.
#include <string>

namespace platform::freedesktop {

// Makes the calling thread a low real-time one, the first way that works:
// directly where the user's limits allow it (RLIMIT_RTPRIO, as audio
// desktops set), else through RealtimeKit on the system bus where the
// session offers it. Nothing needs root, and children never inherit it.
// Gives how it went, for a test or a diagnostic: "" when it is real-time,
// else why not.
std::string raise_input_thread_priority();

}  // namespace platform::freedesktop
