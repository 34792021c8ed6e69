#include "lib/large_stack_thread.hpp"

#include <pthread.h>

namespace lib {
namespace {

void* run_work(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

}  // namespace

// std::thread cannot choose its stack size; pthread attributes can.
bool run_on_thread_with_stack(std::size_t stack_size, const std::function<void()>& work) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  bool started = false;
  pthread_t thread;
  if (pthread_attr_setstacksize(&attr, stack_size) == 0 &&
      pthread_create(&thread, &attr, run_work, const_cast<std::function<void()>*>(&work)) == 0) {
    started = true;
  }
  pthread_attr_destroy(&attr);
  if (!started) return false;
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace lib
