// Page calls of push-to-talk reach the page in the order of the state
// changes behind them, however the threads that cause them interleave: two
// input sources reporting the same taps (one lagging behind the other), and
// the page setting the binding meanwhile. A page that hears press() twice in
// a row, or press() last while the key is up, leaves the microphone open.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ptt/binding_commands.hpp"
#include "ptt/ptt.hpp"
#include "ptt/snippets.hpp"
#include "ptt_app.hpp"

namespace {

namespace snippets = ptt::snippets;

constexpr int kRounds = 1000;
constexpr int kTapsPerRound = 4;

// Something between two reports, so that the threads meet in every way.
void jitter(std::minstd_rand& random) {
  switch (random() % 4) {
    case 0: std::this_thread::yield(); break;
    case 1:
      // A short spin the compiler keeps.
      for (int i = static_cast<int>(random() % 200); i > 0; --i) std::atomic_signal_fence(std::memory_order_seq_cst);
      break;
    default: break;
  }
}

// Reads the page's log as it grows and names the first fault it finds.
class PageCalls {
 public:
  // The key is up: the page must have heard release() last.
  std::string check_key_up() {
    std::string fault;
    // Reads the log in place: copying it every round would cost more than the
    // taps themselves.
    platform::headless::wait_for_evals(
        "main",
        [&](const std::vector<std::string>& page) {
          fault = read(page);
          return true;
        },
        std::chrono::milliseconds(0));
    if (fault.empty() && last_ == press_) fault = "the key is up and the page's last call is press()";
    return fault;
  }

 private:
  std::string read(const std::vector<std::string>& page) {
    for (; read_ < page.size(); ++read_) {
      const std::string& call = page[read_];
      if (call != press_ && call != release_) continue;
      if (call == last_) return (call == press_ ? "press()" : "release()") + std::string(" twice in a row");
      last_ = call;
    }
    return {};
  }

  const std::string press_{snippets::kPress}, release_{snippets::kRelease};
  std::size_t read_ = 0;
  std::string last_;
};

TEST(PageCallOrder, FollowsTheStateChangesAcrossThreads) {
  PttApp app({settings::Settings{"https://voice.example.org", "key:F8"}});
  std::barrier round_done(4);
  std::vector<std::string> faults;
  PageCalls calls;

  // Each source reports every tap, in order, at its own pace.
  auto source = [&](unsigned seed) {
    std::minstd_rand random(seed);
    for (int round = 0; round < kRounds; ++round) {
      for (int tap = 0; tap < kTapsPerRound; ++tap) {
        ptt::handle_token(app.app(), app.state(), "key:F8", true);
        jitter(random);
        ptt::handle_token(app.app(), app.state(), "key:F8", false);
        jitter(random);
      }
      round_done.arrive_and_wait();  // the key is up: both sources have reported its release
      round_done.arrive_and_wait();  // checked
    }
  };
  // The page sets the same binding now and then (ending a running push).
  auto page = [&] {
    std::minstd_rand random(7);
    for (int round = 0; round < kRounds; ++round) {
      if (random() % 8 == 0) {
        jitter(random);
        ASSERT_TRUE(ptt::set_ptt_binding(app.app(), app.state(), "key:F8"));
      }
      round_done.arrive_and_wait();
      round_done.arrive_and_wait();
    }
  };

  std::thread hooks(source, 1), listener(source, 2), setter(page);
  for (int round = 0; round < kRounds; ++round) {
    round_done.arrive_and_wait();
    if (faults.empty()) {
      std::string fault = calls.check_key_up();
      if (!fault.empty()) faults.push_back("round " + std::to_string(round) + ": " + fault);
    }
    round_done.arrive_and_wait();
  }
  hooks.join();
  listener.join();
  setter.join();
  EXPECT_EQ(faults, std::vector<std::string>{});
  EXPECT_FALSE(app.pressed());
}

}  // namespace
