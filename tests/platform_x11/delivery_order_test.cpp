// The order in which the listener and the hooks deliver events they both
// report, without an X server: the sources are two threads here.
#include "input_delivery_order.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::x11::InputSource;
using platform::x11::OrderedDelivery;
using platform::x11::StampedEvent;

constexpr unsigned kF8Keycode = 74;

StampedEvent key(std::uint32_t time, bool press) { return {time, true, kF8Keycode, press}; }
StampedEvent side_button(std::uint32_t time, bool press) { return {time, false, 8, press}; }

// Both sources running, as in the program; ended again after each test.
class DeliveryOrder : public testing::Test {
 protected:
  void SetUp() override {
    // Long enough that a waiting source never gives up while the test runs,
    // however the threads are scheduled.
    platform::x11::set_longest_wait_for_other_source(std::chrono::minutes(5));
    platform::x11::listener_started();
    platform::x11::hooks_report(true, true);
  }
  void TearDown() override {
    platform::x11::hooks_report(false, false);
    platform::x11::listener_stopped();
    platform::x11::set_longest_wait_for_other_source(platform::x11::kLongestWaitForOtherSource);
  }

  void deliver(InputSource source, const StampedEvent& event) {
    OrderedDelivery in_order(source, event);
    std::lock_guard lock(mutex_);
    log_.push_back(std::string(source == InputSource::Listener ? "listener " : "hooks ") +
                   (event.press ? "press" : "release"));
  }
  std::vector<std::string> log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

  std::mutex mutex_;
  std::vector<std::string> log_;
};

TEST_F(DeliveryOrder, ASourceAheadWaitsUntilTheOtherHasDeliveredItsPreviousEvent) {
  std::uint32_t time = 100;  // server time only goes on
  for (auto make : {key, side_button}) {
    log_.clear();
    time += 100;
    // The hooks get a whole tap before the listener gets its press. The
    // listener holds its press back for a while, or until the hooks' release
    // shows that they did not wait for it.
    deliver(InputSource::Hooks, make(time, true));
    std::thread listener([&] {
      auto until = std::chrono::steady_clock::now() + 200ms;
      while (log().size() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      deliver(InputSource::Listener, make(time, true));
    });
    deliver(InputSource::Hooks, make(time + 5, false));
    listener.join();
    deliver(InputSource::Listener, make(time + 5, false));
    EXPECT_EQ(log(), (std::vector<std::string>{"hooks press", "listener press", "hooks release", "listener release"}));
  }
}

TEST_F(DeliveryOrder, TapsWithinOneMillisecondAreToldApartByTheirRank) {
  // Both sources race through a burst stamped with one server time: neither
  // may get more than one event ahead of the other.
  constexpr int kTaps = 200;
  auto burst = [&](InputSource source) {
    for (int i = 0; i < kTaps; ++i) {
      deliver(source, key(7, true));
      deliver(source, key(7, false));
    }
  };
  std::thread hooks(burst, InputSource::Hooks);
  burst(InputSource::Listener);
  hooks.join();
  int ahead = 0;  // listener deliveries minus hook deliveries
  for (const std::string& entry : log()) {
    ahead += entry.starts_with("listener") ? 1 : -1;
    ASSERT_LE(std::abs(ahead), 1) << "after " << testing::PrintToString(log());
  }
  EXPECT_EQ(ahead, 0);
}

TEST_F(DeliveryOrder, NobodyWaitsForASourceThatDoesNotReportTheEvent) {
  struct Case {
    const char* name;
    bool hooks_keys, hooks_side_buttons;
    StampedEvent event;
  };
  const Case cases[] = {
      {"hooks gone", false, false, key(10, true)},
      {"mouse hook only, a key", false, true, key(10, true)},
      {"keyboard hook only, a side button", true, false, side_button(10, true)},
      {"the left button", true, true, {10, false, 1, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::x11::hooks_report(c.hooks_keys, c.hooks_side_buttons);
    // Two events in a row from one source: the second would wait for the
    // other's report of the first if the other were expected to report it.
    auto done = std::async(std::launch::async, [&] {
      deliver(InputSource::Listener, c.event);
      StampedEvent next = c.event;
      next.press = false;
      deliver(InputSource::Listener, next);
    });
    EXPECT_EQ(done.wait_for(60s), std::future_status::ready);
  }
}

TEST_F(DeliveryOrder, AnEventTheOtherSourceMissesCostsAtMostTheLongestWait) {
  // The hooks never see a side button pressed while another client holds
  // the pointer; the listener goes on after the longest wait.
  platform::x11::set_longest_wait_for_other_source(platform::x11::kLongestWaitForOtherSource);
  auto done = std::async(std::launch::async, [&] {
    deliver(InputSource::Listener, side_button(20, true));
    deliver(InputSource::Listener, side_button(25, false));
    deliver(InputSource::Listener, side_button(30, true));
  });
  EXPECT_EQ(done.wait_for(60s), std::future_status::ready);
  // The hooks' next report is not held back by what they missed.
  auto hooks = std::async(std::launch::async, [&] { deliver(InputSource::Hooks, side_button(30, true)); });
  EXPECT_EQ(hooks.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(log().size(), 4u);
}

}  // namespace
