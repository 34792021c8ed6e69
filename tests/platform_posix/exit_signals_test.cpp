// Exit signals as exit requests, each in a process of its own (a signal's
// action belongs to the whole process).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "exit_signals.hpp"

namespace {

using platform::posix::request_exit_on_signals;
using namespace std::chrono_literals;

class ExitSignalTest : public testing::TestWithParam<int> {};

// The number the request was called with, once it has been called.
std::shared_future<int> catch_requests() {
  auto asked = std::make_shared<std::promise<int>>();
  std::shared_future<int> number = asked->get_future().share();
  request_exit_on_signals([asked, main_thread = std::this_thread::get_id()](int signal) {
    // Not in the handler: on the watcher's own thread.
    if (std::this_thread::get_id() != main_thread) asked->set_value(signal);
  });
  return number;
}

TEST_P(ExitSignalTest, AsksForTheExitInsteadOfEndingTheProcess) {
  int signal = GetParam();
  EXPECT_EXIT(
      {
        auto asked = catch_requests();
        kill(getpid(), signal);
        if (asked.wait_for(20s) != std::future_status::ready) _exit(2);
        _exit(asked.get() == signal ? 7 : 3);
      },
      testing::ExitedWithCode(7), "");
}

TEST_P(ExitSignalTest, ASecondSignalEndsAProgramThatHangsOnItsWayOut) {
  int signal = GetParam();
  EXPECT_EXIT(
      {
        auto asked = catch_requests();
        kill(getpid(), signal);
        if (asked.wait_for(20s) != std::future_status::ready) _exit(2);
        kill(getpid(), signal);
        std::this_thread::sleep_for(20s);
        _exit(0);
      },
      testing::KilledBySignal(signal), "");
}

TEST_P(ExitSignalTest, AnEndedLoopGivesTheSignalsTheirDefaultActionBack) {
  int signal = GetParam();
  EXPECT_EXIT(
      {
        catch_requests();
        request_exit_on_signals({});
        kill(getpid(), signal);
        std::this_thread::sleep_for(20s);
        _exit(0);
      },
      testing::KilledBySignal(signal), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, ExitSignalTest, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
