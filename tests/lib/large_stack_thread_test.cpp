#include <gtest/gtest.h>
#include <pthread.h>

#include "lib/large_stack_thread.hpp"

namespace {

TEST(LargeStackThread, RunsTheWorkOnAStackOfTheAskedSize) {
  std::size_t stack = 0;
  bool other_thread = false;
  const pthread_t caller = pthread_self();
  ASSERT_TRUE(lib::run_on_thread_with_stack(lib::kContextStackSize, [&] {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    other_thread = !pthread_equal(caller, pthread_self());
  }));
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack, 8u * 1024 * 1024);
}

TEST(LargeStackThread, ImpossibleStackSizeIsReported) {
  bool ran = false;
  EXPECT_FALSE(lib::run_on_thread_with_stack(1, [&] { ran = true; }));
  EXPECT_FALSE(ran);
}

}  // namespace
