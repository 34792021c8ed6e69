#pragma once
// A file system of a few hundred KiB, as a nearly full disk is: a tmpfs
// mounted by a helper in a user and mount namespace of its own (no root
// needed), reached from the test through the helper's /proc/<pid>/root.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace update_test {

class SmallDisk {
 public:
  // Mounts `size_kib` KiB at `mount_point` (an empty folder) for the helper.
  SmallDisk(const std::filesystem::path& mount_point, unsigned size_kib) {
    const std::string script = "mount -t tmpfs -o size=" + std::to_string(size_kib) + "k tmpfs \"$1\" && : > \"$1/.ready\" && exec sleep 3600";
    std::vector<std::string> argv = {"unshare", "--user", "--map-root-user", "--mount", "sh", "-c", script, "sh",
                                     mount_point.string()};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, "unshare", nullptr, nullptr, args.data(), environ) != 0) {
      pid_ = -1;
      return;
    }
    view_ = std::filesystem::path("/proc/" + std::to_string(pid_) + "/root") / mount_point.relative_path();
    for (int i = 0; i < 500; ++i) {
      std::error_code ec;
      if (std::filesystem::exists(view_ / ".ready", ec)) {
        std::filesystem::remove(view_ / ".ready", ec);
        ready_ = true;
        return;
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  ~SmallDisk() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // False where the system allows no user namespaces.
  bool ready() const { return ready_; }
  // The mounted file system as this process sees it.
  const std::filesystem::path& path() const { return view_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
  std::filesystem::path view_;
};

}  // namespace update_test
