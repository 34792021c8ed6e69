#pragma once
// The Qt main thread: the thread that made the QApplication and runs its
// event loop.
#include <functional>

namespace platform::qt {

// Remembers the calling thread as the main thread.
void mark_main_thread();
bool on_main_thread();

// Queues a task on the application's event loop; callable from any thread,
// never blocks. Tasks run in the order they were posted. Dropped once the
// application is gone.
void post_to_main_thread(std::function<void()> task);

}  // namespace platform::qt
