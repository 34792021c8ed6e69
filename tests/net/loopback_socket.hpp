#pragma once
// The listening side the test servers share.
#include <cstdint>

namespace testing_http {

// A listening TCP socket on 127.0.0.1 on a port the OS picks, and that port.
// Throws when it cannot be made.
int listen_on_loopback(std::uint16_t& port);

// The next connection, waiting at most 20 ms for one; -1 when none came.
int accept_when_ready(int listen_fd);

}  // namespace testing_http
