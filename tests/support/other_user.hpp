#pragma once
// A second, unprivileged user ("nobody") for tests that run as root: files
// it plants, and checks made with its rights.
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <vector>

namespace test_support {

struct OtherUser {
  uid_t uid = 65534;
  gid_t gid = 65534;
};

// nobody's ids when this process runs as root; nothing otherwise (only root
// can act as someone else).
inline std::optional<OtherUser> other_user() {
  if (::geteuid() != 0) return std::nullopt;
  if (const passwd* pw = ::getpwnam("nobody")) return OtherUser{pw->pw_uid, pw->pw_gid};
  return OtherUser{};
}

// Runs `action` in a child process as `user`, with no supplementary groups;
// true when it returned true. The child of a threaded process may only make
// system calls, so `action` should do no more than that.
inline bool run_as(const OtherUser& user, const std::function<bool()>& action) {
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
        ::setresuid(user.uid, user.uid, user.uid) != 0) {
      ::_exit(2);
    }
    ::_exit(action() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// While it lives, the whole process (every thread) acts with `user`'s rights
// as its effective ids; root's come back when it goes. `ok()` says whether
// the switch happened.
class ActingAs {
 public:
  explicit ActingAs(const OtherUser& user) : gid_(::getegid()) {
    int n = ::getgroups(0, nullptr);
    groups_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (n > 0) ::getgroups(n, groups_.data());
    ok_ = ::setgroups(0, nullptr) == 0 && ::setresgid(-1, user.gid, -1) == 0 && ::setresuid(-1, user.uid, -1) == 0;
  }
  ~ActingAs() {
    (void)::setresuid(-1, 0, -1);
    (void)::setgroups(groups_.size(), groups_.data());
    (void)::setresgid(-1, gid_, -1);
  }
  ActingAs(const ActingAs&) = delete;
  ActingAs& operator=(const ActingAs&) = delete;
  bool ok() const { return ok_; }

 private:
  gid_t gid_;
  std::vector<gid_t> groups_;
  bool ok_ = false;
};

}  // namespace test_support
