// The input threads' real-time request through RealtimeKit, against a
// stand-in on a private bus, and without any bus.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "thread_priority.hpp"

namespace {

using namespace std::chrono_literals;

// A child whose standard output goes to a file.
pid_t start(const std::vector<std::string>& argv, const std::string& output) {
  pid_t pid = fork();
  if (pid == 0) {
    std::freopen(output.c_str(), "w", stdout);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

std::string first_line(const std::string& path) {
  for (int i = 0; i < 300; ++i) {
    std::ifstream in(path);
    std::string line;
    if (std::getline(in, line) && !line.empty()) return line;
    std::this_thread::sleep_for(50ms);
  }
  return "";
}

bool file_has(const std::string& path, const std::string& text) {
  for (int i = 0; i < 300; ++i) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    if (all.str().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

struct Outcome {
  std::string failure;
  int policy = -1;
  int priority = -1;
};

// On a thread of its own, as the listener asks.
Outcome raise_on_a_thread() {
  Outcome outcome;
  std::thread([&] {
    outcome.failure = platform::freedesktop::raise_input_thread_priority();
    sched_param param{};
    outcome.policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    sched_getparam(0, &param);
    outcome.priority = param.sched_priority;
  }).join();
  return outcome;
}

TEST(ThreadPriority, RealtimeKitMakesTheThreadRealtimeWithItsUseBounded) {
  if (geteuid() != 0) GTEST_SKIP() << "the stand-in needs root to give a thread SCHED_FIFO, as RealtimeKit has";
  char folder[] = "/tmp/nuvra-rtkit-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string dir = folder;
  pid_t bus = start({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, dir + "/bus");
  std::string address = first_line(dir + "/bus");
  ASSERT_FALSE(address.empty());
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  pid_t kit = start({"/usr/bin/python3", NUVRA_RTKIT_STAND_IN}, dir + "/kit");
  ASSERT_TRUE(file_has(dir + "/kit", "owned"));
  setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);

  Outcome outcome = raise_on_a_thread();
  EXPECT_EQ(outcome.failure, "");
  EXPECT_EQ(outcome.policy, SCHED_FIFO);
  EXPECT_EQ(outcome.priority, 5);
  rlimit rttime{};
  getrlimit(RLIMIT_RTTIME, &rttime);
  EXPECT_LE(rttime.rlim_cur, 200000u);
  EXPECT_TRUE(file_has(dir + "/kit", "call MakeThreadRealtime"));
  // This thread was not touched.
  EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);

  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  for (pid_t pid : {kit, bus}) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  std::system(("rm -rf " + dir).c_str());
}

TEST(ThreadPriority, WithoutRealtimeKitTheThreadStaysAsItWasAndSaysWhy) {
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/nuvra-system-bus", 1);
  Outcome outcome = raise_on_a_thread();
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  EXPECT_NE(outcome.failure.find("no system bus"), std::string::npos) << outcome.failure;
  EXPECT_EQ(outcome.policy, SCHED_OTHER);
}

}  // namespace
