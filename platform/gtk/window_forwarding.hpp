#pragma once
// A second launch asks the running instance to bring its window forward over
// a Unix socket beside the instance lock. Requests are one JSON line each way:
//   {"restore":"<window title>"}   ->   {"restored":true|false}

namespace platform::gtk {

// Starts listening beside every instance lock this process holds and is not
// serving yet. Requests are carried out on the main thread.
void serve_window_forwarding();

}  // namespace platform::gtk
