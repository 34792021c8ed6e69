// The instance lock, the browser hand-over and detached programs.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app_harness.hpp"
#include "posix/instance_paths.hpp"
#include "platform/system.hpp"
#include "scoped_env.hpp"
#include "stderr_capture.hpp"
#include "virtual_display.hpp"

namespace gtk_test {
namespace {

namespace fs = std::filesystem;
using platform::InstanceLock;

fs::path fresh_folder(const std::string& stem) {
  fs::path folder = sandbox_folder() / unique_name(stem);
  fs::create_directories(folder);
  return folder;
}

// A file that cannot be opened gives an empty string, not an error, so the tests first wait for
// the file to exist.
std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream is closed at the end of its statement, before the script can be run;
// starting a file that is still open for writing fails on Linux.
void write_script(const fs::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all);
}

TEST(InstanceLockTest, SecondAcquisitionConflictsUntilTheProcessEnds) {
  const std::string name = "Local\\" + unique_name("LockTest");
  InstanceLock first = InstanceLock::acquire(name);
  ASSERT_EQ(first.outcome(), InstanceLock::Outcome::Acquired);
  EXPECT_EQ(InstanceLock::acquire(name).outcome(), InstanceLock::Outcome::AlreadyRunning);
  // Letting go of the object keeps the lock: it stands for the whole process.
  { InstanceLock moved = std::move(first); }
  EXPECT_EQ(InstanceLock::acquire(name).outcome(), InstanceLock::Outcome::AlreadyRunning);

  // Another process sees it held too.
  auto path = platform::posix::instance_lock_path(name);
  ASSERT_TRUE(path);
  // flock -n does not wait: it fails with a non-zero status when the file is locked, and runs true
  // with status 0 when it is free.
  EXPECT_NE(system(("flock -n '" + path->string() + "' true").c_str()), 0);

  EXPECT_EQ(InstanceLock::acquire(name + "-other").outcome(), InstanceLock::Outcome::Acquired);
}

TEST(InstanceLockTest, LockFileNamesStayInsideTheLockFolder) {
  ScopedEnv env;
  env.set("DISPLAY", ":7");
  auto folder = platform::posix::instance_directory();
  ASSERT_TRUE(folder);
  struct Case {
    std::string name;
    std::string file;
  };
  // Slash, backslash and space turn into an underscore, while dots stay. A name that is empty or
  // begins with a dot also gets an underscore in front, so "../../etc/passwd" becomes
  // "_.._.._etc_passwd" and ".." no longer names the parent folder.
  for (const Case& c : std::vector<Case>{
           {"Local\\NuvraVoiceDesktopSingleton", "Local_NuvraVoiceDesktopSingleton@display-7.lock"},
           {"../../etc/passwd", "_.._.._etc_passwd@display-7.lock"},
           {"..", "_..@display-7.lock"},
           {"", "_@display-7.lock"},
           {"a b/c\\d", "a_b_c_d@display-7.lock"},
       }) {
    auto path = platform::posix::instance_lock_path(c.name);
    ASSERT_TRUE(path) << c.name;
    EXPECT_EQ(*path, *folder / c.file) << c.name;
  }
}

// Every session of a user shares XDG_RUNTIME_DIR; the display tells them apart.
TEST(InstanceLockTest, EachDisplayHasALockOfItsOwn) {
  struct Case {
    std::optional<std::string> x_display, wayland_display;
    std::string session;
  };
  // The screen number is dropped, so ":0.1" and ":0" are one session, and "unix:0" counts as local
  // too. In a host name "-" becomes "_" and its hex code, 2D, which keeps it apart from the dashes
  // that join the parts. A display without a number, ":abc", is escaped whole. DISPLAY wins over
  // WAYLAND_DISPLAY, but an empty one counts as missing.
  for (const Case& c : std::vector<Case>{
           {":0", std::nullopt, "display-0"},
           {":0.1", std::nullopt, "display-0"},
           {"unix:0", std::nullopt, "display-0"},
           {":12", "wayland-0", "display-12"},
           {"localhost:10.0", std::nullopt, "display-localhost-10"},
           {"host-a.example:3", std::nullopt, "display-host_2Da.example-3"},
           {"/tmp/launch-x/org.x:0", std::nullopt, "display-_2Ftmp_2Flaunch_2Dx_2Forg.x-0"},
           {":abc", std::nullopt, "display-_3Aabc"},
           {"", "wayland-1", "wayland-wayland_2D1"},
           {std::nullopt, std::nullopt, "no-display"},
       }) {
    ScopedEnv env;
    c.x_display ? env.set("DISPLAY", *c.x_display) : env.unset("DISPLAY");
    c.wayland_display ? env.set("WAYLAND_DISPLAY", *c.wayland_display) : env.unset("WAYLAND_DISPLAY");
    EXPECT_EQ(platform::posix::instance_session_name(), c.session) << c.x_display.value_or("(unset)");
  }

  // The session is worked out again at each call, so changing DISPLAY acts like moving to another
  // session: ":41.0" meets the lock taken under ":41", while ":42" gets a new one.
  const std::string name = "Local\\" + unique_name("SessionLock");
  ScopedEnv env;
  env.set("DISPLAY", ":41");
  ASSERT_EQ(InstanceLock::acquire(name).outcome(), InstanceLock::Outcome::Acquired);
  env.set("DISPLAY", ":41.0");
  EXPECT_EQ(InstanceLock::acquire(name).outcome(), InstanceLock::Outcome::AlreadyRunning);
  env.set("DISPLAY", ":42");
  EXPECT_EQ(InstanceLock::acquire(name).outcome(), InstanceLock::Outcome::Acquired);
  // first belongs to ":42", still set here, and second to ":41"; the socket paths have to differ
  // just as the locks do.
  auto first = platform::posix::instance_socket_path(name);
  env.set("DISPLAY", ":41");
  auto second = platform::posix::instance_socket_path(name);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
}

// With no XDG_RUNTIME_DIR the lock goes to a per-user folder under TMPDIR, which acquire itself
// has to make with mode 0700, as temp starts out empty.
TEST(InstanceLockTest, PrivateTempFolderWithoutRuntimeDir) {
  ScopedEnv env;
  env.unset("XDG_RUNTIME_DIR");
  fs::path temp = fresh_folder("tmp");
  env.set("TMPDIR", temp.string());
  const std::string name = "Local\\" + unique_name("TempLock");
  EXPECT_EQ(InstanceLock::acquire(name).outcome(), InstanceLock::Outcome::Acquired);
  fs::path folder = temp / ("nuvra-instance-" + std::to_string(getuid()));
  struct stat st{};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::exists(folder / (platform::posix::instance_file_stem(name) + ".lock")));
}

TEST(InstanceLockTest, UnavailableWhenNoLockFileCanBeMade) {
  ScopedEnv env;
  env.unset("XDG_RUNTIME_DIR");
  fs::path temp = fresh_folder("blocked");
  env.set("TMPDIR", temp.string());
  // A plain file where the private lock folder would go.
  std::ofstream(temp / ("nuvra-instance-" + std::to_string(getuid()))) << "in the way";
  // The blocked folder must come back as Unavailable and not as AlreadyRunning, which would claim
  // that another instance exists.
  EXPECT_EQ(InstanceLock::acquire("Local\\Nowhere").outcome(), InstanceLock::Outcome::Unavailable);
}

TEST(InstanceLockTest, RefusesAFolderOwnedBySomeoneElse) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
  ScopedEnv env;
  env.unset("XDG_RUNTIME_DIR");
  fs::path temp = fresh_folder("foreign");
  env.set("TMPDIR", temp.string());
  fs::path folder = temp / ("nuvra-instance-" + std::to_string(getuid()));
  fs::create_directory(folder);
  ASSERT_EQ(chown(folder.c_str(), 12345, 12345), 0);
  EXPECT_EQ(InstanceLock::acquire("Local\\Foreign").outcome(), InstanceLock::Outcome::Unavailable);
}

// Puts a folder of its own first on PATH, so that a script named xdg-open placed there is found
// before an installed one. The rest of PATH stays, since the scripts call tools such as touch,
// sleep and mv. env restores PATH when the fixture is destroyed.
class BrowserTest : public testing::Test {
 protected:
  void SetUp() override {
    bin = fresh_folder("bin");
    record = bin / "opened.txt";
    const char* path = std::getenv("PATH");
    env.set("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
  }
  ScopedEnv env;
  fs::path bin;
  fs::path record;
};

TEST_F(BrowserTest, StandInReceivesTheAddressAsOneArgument) {
  // Each argument on its own line, so a split address would show.
  write_script(bin / "xdg-open", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.string() + "'\n");
  // A shell reading this address would split it or run parts of it; the record must hold it
  // unchanged on one line.
  const std::string url = "http://127.0.0.1:9/cb?a=1&b=$(touch pwned) 'q' `x`;c";
  auto opened = platform::open_in_browser(url);
  ASSERT_TRUE(opened) << opened.error().message;
  // The redirect creates the file before the loop prints, so waiting for the file alone could read
  // it empty; the final newline shows the line is complete.
  ASSERT_TRUE(eventually([&] { return fs::exists(record) && read_file(record).ends_with("\n"); }));
  EXPECT_EQ(read_file(record), url + "\n");
}

// The opener's own complaints quote the address, which may carry secrets:
// it gets /dev/null for all three standard streams.
TEST_F(BrowserTest, OpenerGetsNullStreamsAndPrintsNothingOfOurs) {
  // Complains first, then leaves its record: once the record is there, any
  // leaked line would be too.
  write_script(bin / "xdg-open",
               "echo \"xdg-open: cannot open $1\"; echo \"xdg-open: cannot open $1\" >&2\n"
               "links=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
               "printf '%s\\n' \"$links\" > '" + record.string() + ".tmp'\n"
                   "mv '" + record.string() + ".tmp' '" + record.string() + "'\n");
  test_support::StderrCapture captured_stderr;
  auto opened = platform::open_in_browser("https://example.com/?state=SECRET");
  ASSERT_TRUE(opened) << opened.error().message;
  // Existence is enough here, because mv puts the record in place only after it is fully written.
  ASSERT_TRUE(eventually([&] { return fs::exists(record); }));
  // Inside the command substitution $$ is still the pid of the script's shell, so these are the
  // opener's own streams and not the pipe that collects readlink's output.
  EXPECT_EQ(read_file(record), "/dev/null\n/dev/null\n/dev/null\n");
  EXPECT_EQ(captured_stderr.text().find("SECRET"), std::string::npos) << captured_stderr.text();
}

TEST_F(BrowserTest, SlowOpenerDoesNotHoldTheCallerAndItsFailureIsReportedWhenItEnds) {
  // The opener runs until the test lets it go, then fails.
  const fs::path started = bin / "started", release = bin / "release";
  // The file started tells the test that the opener is running, and release lets it go, so the
  // check for silence in between does not rest on timing.
  write_script(bin / "xdg-open", "touch '" + started.string() + "'\nwhile [ ! -e '" + release.string() +
                                     "' ]; do sleep 0.01; done\nexit 4\n");
  test_support::StderrCapture captured;
  const std::string secret_address = "https://accounts.example/authorize?code_challenge=SECRETVALUE";
  const auto before = std::chrono::steady_clock::now();
  auto opened = platform::open_in_browser(secret_address);
  const auto took = std::chrono::steady_clock::now() - before;
  ASSERT_TRUE(opened) << opened.error().message;
  // Far below the two seconds an opener was once waited for.
  EXPECT_LT(took, std::chrono::milliseconds(1000));

  ASSERT_TRUE(eventually([&] { return fs::exists(started); }));
  EXPECT_EQ(captured.text(), "");
  std::ofstream(release).close();
  ASSERT_TRUE(captured.wait_for("\n")) << captured.text();
  // The exact match also shows that the address, with its secret part, is not in the report.
  EXPECT_EQ(captured.text(), "could not open the browser: 'xdg-open' exited with status 4\n");
}

TEST_F(BrowserTest, OpenerEndedBySignalIsReported) {
  write_script(bin / "xdg-open", "kill -KILL $$\n");
  test_support::StderrCapture captured;
  ASSERT_TRUE(platform::open_in_browser("https://example.com/"));
  ASSERT_TRUE(captured.wait_for("\n")) << captured.text();
  EXPECT_EQ(captured.text(), "could not open the browser: 'xdg-open' was ended by signal 9\n");
}

TEST_F(BrowserTest, MissingOpenerIsAnError) {
  env.set("PATH", bin.string());  // nothing called xdg-open in it
  auto opened = platform::open_in_browser("https://example.com/");
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().message.find("xdg-open"), std::string::npos) << opened.error().message;
}

TEST_F(BrowserTest, DetachedProgramRunsInItsOwnSessionWithoutInput) {
  // The word "sh" after the script becomes $0 and the path becomes $1, so the path needs no
  // quoting of its own. Field 6 of /proc/pid/stat is the session id; cutting at spaces works
  // because the program name "(sh)" holds none.
  fs::path out = bin / "detached.txt";
  // stdin target, session id and own pid: a session leader has sid == pid.
  auto started = platform::spawn_detached(
      {"sh", "-c",
       "{ readlink /proc/$$/fd/0; cut -d' ' -f6 /proc/$$/stat; echo $$; } > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"",
       "sh", out.string()});
  ASSERT_TRUE(started) << started.error().message;
  ASSERT_TRUE(eventually([&] { return fs::exists(out); }));
  std::istringstream lines(read_file(out));
  std::string stdin_target, session, pid;
  std::getline(lines, stdin_target);
  std::getline(lines, session);
  std::getline(lines, pid);
  EXPECT_EQ(stdin_target, "/dev/null");
  EXPECT_EQ(session, pid);
  // A child that merely inherited its session would show the test program's id here.
  EXPECT_NE(session, std::to_string(getsid(0)));
}

TEST(SpawnDetachedTest, ProgramThatCannotStartIsAnError) {
  // Though the program is detached, a failed start has to reach the caller in the returned value;
  // an empty argument list counts as a failure too.
  EXPECT_FALSE(platform::spawn_detached({"/nonexistent/program"}));
  EXPECT_FALSE(platform::spawn_detached({}));
}

}  // namespace
}  // namespace gtk_test
