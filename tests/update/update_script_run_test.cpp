// Runs the generated sh script for real on a temporary install directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

// What a stand-in program of the test does when it runs: it writes its name
// and the failure it was told about into the marker file, and as a new
// version it then confirms its start, exits at once, or hangs.
enum class Behaviour { Confirms, ExitsAtOnce, Hangs };

// Public so that the table of broken releases can stage them.
class UpdateScriptRun : public testing::Test {
 public:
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

  std::string program_text(const std::string& word, Behaviour behaviour = Behaviour::Confirms) const {
    std::string text = "#!/bin/sh\necho \"" + word + " ${NUVRA_UPDATE_FAILED:-}\" > '" + marker_.string() + "'\n";
    switch (behaviour) {
      case Behaviour::Confirms:
        text += "[ -n \"$NUVRA_UPDATE_STARTED_MARKER\" ] && : > \"$NUVRA_UPDATE_STARTED_MARKER\"\n";
        break;
      case Behaviour::ExitsAtOnce:
        text += "exit 3\n";
        break;
      case Behaviour::Hangs:
        text += "exec sleep 600\n";
        break;
    }
    return text;
  }
  void write_program(const fs::path& path, const std::string& word, Behaviour behaviour = Behaviour::Confirms) {
    test_support::write_bytes(path, program_text(word, behaviour));
    fs::permissions(path, fs::perms(0755));
  }
  void stage_new_version(Behaviour behaviour) {
    write_program(staging_ / "nuvra-parlora", "new", behaviour);
    fs::permissions(staging_ / "nuvra-parlora", fs::perms(0644));  // as an archive may store it
  }

  void write_script(pid_t waited_for, int start_wait_polls = update::kStartWaitPolls) {
    update::UpdateScriptValues v{static_cast<std::uint32_t>(waited_for), install_.string(), staging_.string(),
                                 "My Parlora"};
    test_support::write_bytes(script_, update::posix_update_script(v, work_.string(), start_wait_polls));
  }

  std::string marker() const { return fs::exists(marker_) ? test_support::read_bytes(marker_) : ""; }

  // Runs the script for a program that has already exited and waits for it.
  void run_after_exit(int start_wait_polls = update::kStartWaitPolls) {
    pid_t gone = start({"/bin/true"});
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    write_script(gone, start_wait_polls);
    OwnProcess script{start({"/bin/sh", script_.string()})};
    ASSERT_TRUE(poll_until([&] { return exited(script.pid); })) << "the script never finished";
    script.pid = -1;
  }

  // After any run: the script left neither its folders nor a backup.
  void expect_cleaned_up() {
    EXPECT_FALSE(fs::exists(staging_));
    EXPECT_FALSE(fs::exists(work_)) << "the script's private folder, archive included, stays";
    EXPECT_FALSE(fs::exists(install_ / "My Parlora.old"));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(install_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"My Parlora", "other.txt"}));
    EXPECT_EQ(test_support::read_bytes(install_ / "other.txt"), "untouched\n");
  }

  test_support::TempFolder root_{"nuvra update run "};
  fs::path install_, staging_, work_, marker_, exe_, script_;
};

TEST_F(UpdateScriptRun, WaitsForTheProcessThenReplacesAndRestarts) {
  stage_new_version(Behaviour::Confirms);
  test_support::write_bytes(staging_ / "extra.txt", "verified, not installed\n");
  const std::string new_program = test_support::read_bytes(staging_ / "nuvra-parlora");

  const std::string old_program = test_support::read_bytes(exe_);
  OwnProcess program{start({"/bin/sleep", "600"})};
  ASSERT_GT(program.pid, 0);
  write_script(program.pid);
  OwnProcess script{start({"/bin/sh", script_.string()})};
  ASSERT_GT(script.pid, 0);

  // It says it runs at once; while the program runs, nothing is touched.
  EXPECT_TRUE(poll_until([&] { return fs::is_directory(work_ / "script-running"); }));
  auto watch_until = Clock::now() + std::chrono::milliseconds(500);
  while (Clock::now() < watch_until) {
    ASSERT_FALSE(exited(script.pid)) << "the script did not wait";
    ASSERT_TRUE(fs::exists(install_ / "My Parlora.old"));
    ASSERT_EQ(test_support::read_bytes(exe_), old_program);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  kill(program.pid, SIGKILL);
  waitpid(program.pid, nullptr, 0);
  program.pid = -1;
  ASSERT_TRUE(poll_until([&] { return exited(script.pid); })) << "the script never finished";
  script.pid = -1;

  EXPECT_EQ(test_support::read_bytes(exe_), new_program);
  struct stat st {};
  ASSERT_EQ(stat(exe_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  expect_cleaned_up();
  EXPECT_EQ(marker(), "new \n") << "the new version was not started, or was told of a failure";
}

// A program that has exited but was not yet reaped by its parent is gone:
// kill -0 alone would wait for it forever.
TEST_F(UpdateScriptRun, AZombieProgramCountsAsGone) {
  stage_new_version(Behaviour::Confirms);
  pid_t zombie = start({"/bin/true"});
  ASSERT_GT(zombie, 0);
  ASSERT_TRUE(poll_until([&] {
    std::string stat = test_support::read_bytes("/proc/" + std::to_string(zombie) + "/stat");
    return stat.find(") Z") != std::string::npos;
  }));
  write_script(zombie);
  OwnProcess script{start({"/bin/sh", script_.string()})};
  bool finished = poll_until([&] { return exited(script.pid); });
  waitpid(zombie, nullptr, 0);
  ASSERT_TRUE(finished) << "the script waited for a zombie";
  script.pid = -1;
  EXPECT_EQ(marker(), "new \n");
  expect_cleaned_up();
}

// A new version that cannot run, ends at once or never shows its window is
// taken out again: the old program is back in place, started and told why.
struct BrokenRelease {
  const char* name;
  std::function<void(UpdateScriptRun&)> stage;
  const char* reason;
  int start_wait_polls = update::kStartWaitPolls;
};

void PrintTo(const BrokenRelease& c, std::ostream* os) { *os << c.name; }

class BrokenReleaseRun : public UpdateScriptRun, public testing::WithParamInterface<BrokenRelease> {};

TEST_P(BrokenReleaseRun, PutsTheOldProgramBackAndSaysWhy) {
  GetParam().stage(*this);
  const std::string old_program = test_support::read_bytes(exe_);
  run_after_exit(GetParam().start_wait_polls);

  EXPECT_EQ(test_support::read_bytes(exe_), old_program);
  struct stat st {};
  ASSERT_EQ(stat(exe_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  expect_cleaned_up();
  EXPECT_TRUE(poll_until([&] { return marker() == "old " + std::string(GetParam().reason) + "\n"; }))
      << "the old version was not started or not told: " << marker();
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenReleaseRun,
    testing::Values(
        BrokenRelease{"not_an_executable",
                      [](UpdateScriptRun& t) {
                        test_support::write_bytes(t.staging_ / "nuvra-parlora", std::string("\x7f" "ELF\x02\x01\x01", 7) +
                                                                                     std::string(200, '\0'));
                      },
                      "exited"},
        BrokenRelease{"exits_at_once", [](UpdateScriptRun& t) { t.stage_new_version(Behaviour::ExitsAtOnce); },
                      "exited"},
        BrokenRelease{"never_shows_its_window",
                      [](UpdateScriptRun& t) { t.stage_new_version(Behaviour::Hangs); }, "timed-out", 20},
        // The staged executable is missing, so moving it into place fails.
        BrokenRelease{"nothing_staged",
                      [](UpdateScriptRun& t) { test_support::write_bytes(t.staging_ / "extra.txt", "x"); },
                      "not-installed"}),
    [](const auto& info) { return std::string(info.param.name); });

// The program gave up waiting for the script and claimed its folder: a
// script that starts late changes nothing.
TEST_F(UpdateScriptRun, ALateScriptDoesNothing) {
  stage_new_version(Behaviour::Confirms);
  fs::create_directory(work_ / "script-running");
  const std::string old_program = test_support::read_bytes(exe_);
  run_after_exit();
  EXPECT_EQ(test_support::read_bytes(exe_), old_program);
  EXPECT_TRUE(fs::exists(staging_ / "nuvra-parlora"));
  EXPECT_TRUE(fs::exists(install_ / "My Parlora.old"));
  EXPECT_EQ(marker(), "");
}

// A folder that happens to carry the backup's name is the user's: the
// program is neither moved into it nor is anything in it touched.
TEST_F(UpdateScriptRun, AFolderNamedLikeTheBackupStaysAsItWas) {
  stage_new_version(Behaviour::Confirms);
  const std::string new_program = test_support::read_bytes(staging_ / "nuvra-parlora");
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
  EXPECT_EQ(marker(), "new \n");
}

}  // namespace
