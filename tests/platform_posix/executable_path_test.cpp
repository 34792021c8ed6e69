// The program's own path as /proc reports it, with real processes whose
// files are left alone, replaced, deleted or oddly named.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <string>

#include "executable_path.hpp"
#include "file_bytes.hpp"
#include "temp_folder.hpp"

// Declared by hand, as POSIX asks of programs that use it; the child gets this process's
// environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Keeps a child alive for the length of a test: "600" is its sleep in seconds, cut short by the
// destructor.
struct Running {
  pid_t pid = -1;
  explicit Running(const fs::path& program) {
    std::string p = program.string();
    char arg[] = "600";
    char* argv[] = {p.data(), arg, nullptr};
    // A failed spawn may leave pid unspecified, so it is put back to -1.
    if (posix_spawn(&pid, p.c_str(), nullptr, nullptr, argv, environ) != 0) pid = -1;
  }
  ~Running() {
    // The guard matters: kill() with -1 would signal every process it may reach.
    if (pid > 0) {
      kill(pid, SIGKILL);
      // Reaps the child, so no zombie stays behind.
      waitpid(pid, nullptr, 0);
    }
  }
  fs::path proc_exe() const { return "/proc/" + std::to_string(pid) + "/exe"; }
};

struct Case {
  const char* name;
  const char* file_name;
  std::function<void(const fs::path& program)> after_start;
  std::function<platform::Result<fs::path>(const fs::path& program)> expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ExecutablePath : public testing::TestWithParam<Case> {};

TEST_P(ExecutablePath, OfARunningProgram) {
  test_support::TempFolder root;
  const fs::path program = root / GetParam().file_name;
  fs::copy_file("/bin/sleep", program);
  // Declared after the folder, so the child is gone before its file's folder is.
  Running running(program);
  ASSERT_GT(running.pid, 0);
  GetParam().after_start(program);

  auto path = platform::posix::executable_path_of(running.proc_exe());
  auto expected = GetParam().expected(program);
  if (expected) {
    ASSERT_TRUE(path) << path.error().message;
    EXPECT_EQ(*path, *expected);
  } else {
    ASSERT_FALSE(path) << *path;
    EXPECT_EQ(path.error().message, expected.error().message);
  }
}

platform::Result<fs::path> same(const fs::path& program) { return program; }

// Linux adds " (deleted)" to the /proc link once the started file has lost its name. The replaced
// case therefore needs the suffix removed, while the last case has it in its real name and must
// keep it.
INSTANTIATE_TEST_SUITE_P(
    Files, ExecutablePath,
    testing::Values(
        Case{"untouched", "nuvra-parlora", [](const fs::path&) {}, same},
        // A package upgrade renames its new file over the running one.
        Case{"replaced", "nuvra-parlora",
             [](const fs::path& p) {
               // Written beside the program and renamed, because a running executable cannot be
               // opened for writing.
               test_support::write_bytes(p.string() + ".new", "#!/bin/sh\n");
               fs::rename(p.string() + ".new", p);
             },
             same},
        Case{"deleted", "nuvra-parlora", [](const fs::path& p) { fs::remove(p); },
             [](const fs::path& p) -> platform::Result<fs::path> {
               return platform::failure("the running program's file '" + p.string() + "' was deleted");
             }},
        Case{"really_named_deleted", "nuvra-parlora (deleted)", [](const fs::path&) {}, same}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
