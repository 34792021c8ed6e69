#include "private_tray_host.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../platform_gtk/virtual_display.hpp"

namespace contract {
namespace {

std::mutex mutex;
pid_t watcher = -1;
bool bus_started = false;

// Starts argv with its standard output going to `output`. The bus ends with
// the thread that starts it (the test program's main thread) at the latest;
// the watcher, a client of that bus, ends with the bus.
pid_t start(const std::vector<std::string>& argv, const std::filesystem::path& output, bool end_with_parent) {
  const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return -1;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    if (end_with_parent) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
    }
    dup2(out, 1);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out);
  return pid;
}

// The first line of `file` once the program wrote it whole.
std::string first_line(const std::filesystem::path& file, pid_t writer) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (auto end = text.find('\n'); end != std::string::npos) return text.substr(0, end);
    if (waitpid(writer, nullptr, WNOHANG) != 0) return "";  // it ended
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "";
}

void end_watcher() {
  if (watcher <= 0) return;
  kill(watcher, SIGTERM);
  waitpid(watcher, nullptr, 0);
  watcher = -1;
}

}  // namespace

bool start_tray_host() {
  std::lock_guard lock(mutex);
  const std::filesystem::path folder = gtk_test::sandbox_folder();
  if (!bus_started) {
    const std::filesystem::path address_file = folder / "session-bus";
    const pid_t bus = start({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, address_file, true);
    const std::string address = bus > 0 ? first_line(address_file, bus) : "";
    if (address.empty()) {
      std::cerr << "the private session bus (dbus-daemon) did not start\n";
      return false;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    bus_started = true;
  }
  if (watcher > 0) return true;
  const std::filesystem::path said = folder / "watcher";
  // Debian's Python, which has GObject's bindings; not whichever is first on PATH.
  watcher = start({"/usr/bin/python3", NUVRA_WATCHER_STAND_IN}, said, false);
  if (watcher > 0 && first_line(said, watcher) == "owned") return true;
  std::cerr << "the stand-in StatusNotifierWatcher did not start\n";
  end_watcher();
  return false;
}

void stop_tray_host() {
  std::lock_guard lock(mutex);
  end_watcher();
}

}  // namespace contract
