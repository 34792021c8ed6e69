#pragma once
// The main thread: the one that runs GLib's default main context, where the
// toolkit's loop runs.
#include <functional>

namespace platform::freedesktop {

// Remembers the calling thread as the main thread.
void mark_main_thread();
bool on_main_thread();

// Queues a task on the default main context; callable from any thread, never
// blocks. Tasks run in the order they were posted.
void post_to_main_thread(std::function<void()> task);

}  // namespace platform::freedesktop
