/*
 * Gives the test program a screen and folders of its own. A global environment, registered while
 * statics are initialised, makes a temporary sandbox, points the XDG variables into it, starts
 * Xvfb and sets DISPLAY from the number the server reports, before the first test runs. The two
 * accessors return what that set-up stored, so until then they give empty values.
 */
#include "virtual_display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace gtk_test {
namespace {

std::string display_name;
std::filesystem::path sandbox;

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  std::size_t start = 0;
  // The bound includes the size so that the last entry is tried too: with "/a:/b" start goes 0, 3,
  // 6, and 6 is past the size of 5.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

class VirtualDisplay : public testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "platform-gtk-test-XXXXXX").string();
    // mkdtemp fills in the X characters in place, so pattern is the real folder name only after it
    // succeeds.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    sandbox = pattern;
    for (const char* sub : {"config", "data", "cache", "runtime"}) {
      std::filesystem::create_directories(sandbox / sub);
    }
    std::filesystem::permissions(sandbox / "runtime", std::filesystem::perms::owner_all);
    setenv("XDG_CONFIG_HOME", (sandbox / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (sandbox / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (sandbox / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (sandbox / "runtime").c_str(), 1);

    ASSERT_TRUE(on_path("Xvfb")) << "Xvfb is not installed (Debian package xvfb); these tests need a display";
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    // The server writes its display number to this descriptor once ready.
    // It ends when this process does (PR_SET_PDEATHSIG), never before: a
    // toolkit that still holds its connection at exit (Qt ends the program
    // with status 1 when the connection breaks) must not see it go away.
    std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24",
                                     "-nolisten", "tcp", "-noreset"};
    // Built before the fork, so the child need not allocate memory; the pointers refer into args.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    server_ = fork();
    ASSERT_GE(server_, 0) << "cannot start Xvfb";
    if (server_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      // If the parent ended before prctl took effect, the signal would never come, so the child
      // checks that its parent is still the same.
      if (getppid() != parent) _exit(127);
      // dup2 leaves close-on-exec off on the copy but does nothing when both numbers are 3, so in
      // that case the flag is cleared by hand.
      if (pipe_fds[1] == 3) {
        fcntl(3, F_SETFD, 0);
      } else {
        dup2(pipe_fds[1], 3);
      }
      int null = open("/dev/null", O_RDONLY);
      if (null >= 0) dup2(null, 0);
      execvp("Xvfb", argv.data());
      _exit(127);
    }
    // With this copy closed, a server that dies early gives end of file below instead of a 30
    // second wait.
    close(pipe_fds[1]);

    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The number may come in pieces, such as "9" and then "9" with a newline; only the newline
    // shows it is complete, here giving ":99".
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{pipe_fds[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buffer[32];
      ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipe_fds[0]);
    ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not report its display";
    display_name = ":" + number.substr(0, number.find('\n'));
    setenv("DISPLAY", display_name.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    // The desktop's own session bus would take the tray icon into its panel.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

  void TearDown() override {
    std::error_code ignored;
    if (!sandbox.empty()) std::filesystem::remove_all(sandbox, ignored);
  }

 private:
  pid_t server_ = -1;
};

// googletest takes ownership of the environment and deletes it.
[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new VirtualDisplay);

}  // namespace

const std::string& virtual_display() { return display_name; }

const std::filesystem::path& sandbox_folder() { return sandbox; }

}  // namespace gtk_test
