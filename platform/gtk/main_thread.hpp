#pragma once
// The GTK main thread: the thread that initialised the toolkit and runs the
// default main context.
#include <functional>

namespace platform::gtk {

// Remembers the calling thread as the main thread.
void mark_main_thread();
bool on_main_thread();

// Queues a task on the default main context; callable from any thread, never
// blocks. Tasks run in the order they were posted.
void post_to_main_thread(std::function<void()> task);

}  // namespace platform::gtk
