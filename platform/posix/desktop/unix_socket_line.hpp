#pragma once
// One request or answer line over a Unix stream socket, with time limits.
#include <sys/un.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/result.hpp"

namespace platform::posix {

// The address of the socket at `path`; an error when the path does not fit.
Result<sockaddr_un> unix_socket_address(const std::filesystem::path& path);

// Applies send and receive time limits to the socket.
void limit_socket_time(int fd, std::chrono::milliseconds limit);
// Reads up to and without the first line feed; nullopt on error, timeout,
// end of stream first, or a line longer than `max_size`.
std::optional<std::string> read_line(int fd, std::size_t max_size);
bool write_all(int fd, const std::string& data);

}  // namespace platform::posix
