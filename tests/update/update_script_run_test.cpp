// Runs the generated sh script for real on a temporary install directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "file_bytes.hpp"
#include "temp_folder.hpp"
#include "update/update_script.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

pid_t start(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

// Polls every 20 ms until `done` holds or the deadline passes.
bool poll_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
  auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool exited(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

// Ends a process of the test's own if the test stops early.
struct OwnProcess {
  pid_t pid = -1;
  ~OwnProcess() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

class UpdateScriptRun : public testing::Test {
 protected:
  void SetUp() override {
    install_ = root_.path() / "Install Dir With Spaces" / "it's here";
    staging_ = install_ / ".update-staging";
    work_ = root_.path() / "temp dir" / "nuvra-update-run";
    marker_ = root_.path() / "started marker";
    fs::create_directories(staging_);
    fs::create_directories(work_);
    test_support::write_bytes(work_ / "nuvra-voice-update-0.20.0.zip", "the downloaded archive");
    exe_ = install_ / "My Parlora";  // renamed by the user
    write_program(exe_, "old");
    test_support::write_bytes(install_ / "My Parlora.old", "leftover of an earlier update\n");
    test_support::write_bytes(install_ / "other.txt", "untouched\n");
    script_ = work_ / "nuvra-voice-update.sh";
  }

  void write_program(const fs::path& path, const std::string& word) {
    test_support::write_bytes(path, "#!/bin/sh\necho " + word + " > '" + marker_.string() + "'\n");
    fs::permissions(path, fs::perms(0755));
  }

  void write_script(pid_t waited_for) {
    update::UpdateScriptValues v{static_cast<std::uint32_t>(waited_for), install_.string(), staging_.string(),
                                 "My Parlora"};
    test_support::write_bytes(script_, update::posix_update_script(v, work_.string()));
  }

  std::string marker() const { return fs::exists(marker_) ? test_support::read_bytes(marker_) : ""; }

  test_support::TempFolder root_{"nuvra update run "};
  // Runs the script for a program that has already exited and waits for it.
  void run_after_exit() {
    pid_t gone = start({"/bin/true"});
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    write_script(gone);
    OwnProcess script{start({"/bin/sh", script_.string()})};
    ASSERT_TRUE(poll_until([&] { return exited(script.pid); })) << "the script never finished";
    script.pid = -1;
  }

  fs::path install_, staging_, work_, marker_, exe_, script_;
};

TEST_F(UpdateScriptRun, WaitsForTheProcessThenReplacesAndRestarts) {
  const std::string new_program = "#!/bin/sh\necho new > '" + marker_.string() + "'\n";
  test_support::write_bytes(staging_ / "nuvra-parlora", new_program);
  fs::permissions(staging_ / "nuvra-parlora", fs::perms(0644));  // as an archive may store it
  test_support::write_bytes(staging_ / "extra.txt", "verified, not installed\n");

  const std::string old_program = test_support::read_bytes(exe_);
  OwnProcess program{start({"/bin/sleep", "600"})};
  ASSERT_GT(program.pid, 0);
  write_script(program.pid);
  OwnProcess script{start({"/bin/sh", script_.string()})};
  ASSERT_GT(script.pid, 0);

  // While the program runs, nothing is touched.
  auto watch_until = Clock::now() + std::chrono::milliseconds(1500);
  while (Clock::now() < watch_until) {
    ASSERT_FALSE(exited(script.pid)) << "the script did not wait";
    ASSERT_TRUE(fs::exists(install_ / "My Parlora.old"));
    ASSERT_EQ(test_support::read_bytes(exe_), old_program);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  kill(program.pid, SIGKILL);
  waitpid(program.pid, nullptr, 0);
  program.pid = -1;
  auto gone = Clock::now();
  ASSERT_TRUE(poll_until([&] { return exited(script.pid); })) << "the script never finished";
  script.pid = -1;
  EXPECT_GE(Clock::now() - gone, std::chrono::seconds(1)) << "no extra second after the process was gone";

  EXPECT_EQ(test_support::read_bytes(exe_), new_program);
  struct stat st {};
  ASSERT_EQ(stat(exe_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_FALSE(fs::exists(install_ / "My Parlora.old"));
  EXPECT_FALSE(fs::exists(install_ / "nuvra-parlora"));
  EXPECT_EQ(test_support::read_bytes(install_ / "other.txt"), "untouched\n");
  EXPECT_FALSE(fs::exists(staging_));
  EXPECT_FALSE(fs::exists(work_)) << "the script's private folder, archive included, stays";
  EXPECT_TRUE(poll_until([&] { return marker() == "new\n"; })) << "the new version was not started: " << marker();
}

TEST_F(UpdateScriptRun, KeepsTheOldProgramWhenTheMoveFails) {
  // The staged executable is missing, so moving it into place fails.
  test_support::write_bytes(staging_ / "extra.txt", "x");
  const std::string old_program = test_support::read_bytes(exe_);
  run_after_exit();

  EXPECT_EQ(test_support::read_bytes(exe_), old_program);
  EXPECT_FALSE(fs::exists(install_ / "My Parlora.old"));
  EXPECT_FALSE(fs::exists(staging_));
  EXPECT_FALSE(fs::exists(work_));
  EXPECT_TRUE(poll_until([&] { return marker() == "old\n"; })) << "the old version was not started: " << marker();
}

// A folder that happens to carry the backup's name is the user's: the
// program is neither moved into it nor is anything in it touched.
TEST_F(UpdateScriptRun, AFolderNamedLikeTheBackupStaysAsItWas) {
  const std::string new_program = "#!/bin/sh\necho new > '" + marker_.string() + "'\n";
  test_support::write_bytes(staging_ / "nuvra-parlora", new_program);
  fs::remove(install_ / "My Parlora.old");
  fs::create_directory(install_ / "My Parlora.old");
  test_support::write_bytes(install_ / "My Parlora.old" / "notes.txt", "the user's\n");
  run_after_exit();

  EXPECT_EQ(test_support::read_bytes(exe_), new_program);
  std::vector<std::string> inside;
  for (const auto& e : fs::directory_iterator(install_ / "My Parlora.old")) inside.push_back(e.path().filename());
  EXPECT_EQ(inside, std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(test_support::read_bytes(install_ / "My Parlora.old" / "notes.txt"), "the user's\n");
  EXPECT_FALSE(fs::exists(staging_));
  EXPECT_TRUE(poll_until([&] { return marker() == "new\n"; })) << "the new version was not started: " << marker();
}

}  // namespace
