#include "main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <thread>

namespace platform::freedesktop {
namespace {

std::atomic<std::thread::id> main_thread_id{};

gboolean run_posted_task(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  (*task)();
  return G_SOURCE_REMOVE;
}

void delete_posted_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void mark_main_thread() { main_thread_id.store(std::this_thread::get_id()); }

bool on_main_thread() { return main_thread_id.load() == std::this_thread::get_id(); }

void post_to_main_thread(std::function<void()> task) {
  // One priority for every task keeps them in posting order. High: a page
  // call posted from an input thread goes to the web view before the main
  // loop turns to the toolkit's own input and drawing (with our window in
  // front, the same key would otherwise reach the page first).
  g_idle_add_full(G_PRIORITY_HIGH, run_posted_task, new std::function<void()>(std::move(task)),
                  delete_posted_task);
}

}  // namespace platform::freedesktop
