/*
 * Feeds each retry wait back in as the next input, starting from 0, and checks the nine results in
 * order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/retry_delay.hpp"

namespace {

TEST(RetryDelay, WaitsDoubleFromOneSecondAndStopAtThirty) {
  std::vector<unsigned> waits;
  unsigned wait = 0;
  for (int i = 0; i < 9; ++i) waits.push_back(wait = platform::next_retry_delay_seconds(wait));
  EXPECT_EQ(waits, (std::vector<unsigned>{1, 2, 4, 8, 16, 30, 30, 30, 30}));
}

}  // namespace
