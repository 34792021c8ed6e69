#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "../instance_paths.hpp"
#include "platform/system.hpp"
#include "unix_socket_line.hpp"

namespace platform {
namespace {

// Covers the first instance answering from its main loop.
constexpr std::chrono::milliseconds kAnswerLimit{6000};

}  // namespace

bool restore_window_by_title(const std::string& lock_name, const std::string& title) {
  auto path = posix::instance_socket_path(lock_name);
  if (!path) return false;
  auto address = posix::unix_socket_address(*path);
  if (!address) return false;

  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool restored = false;
  posix::limit_socket_time(fd, kAnswerLimit);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 &&
      posix::write_all(fd, nlohmann::json{{"restore", title}}.dump(-1, ' ', false,
                                                                  nlohmann::json::error_handler_t::replace) +
                             "\n")) {
    if (auto line = posix::read_line(fd, 4096)) {
      auto answer = nlohmann::json::parse(*line, nullptr, false);
      restored = answer.is_object() && answer.value("restored", false) == true;
    }
  }
  close(fd);
  return restored;
}

}  // namespace platform
