#pragma once
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace platform::headless::detail {

// Starts argv[0] (looked up in PATH) in a session of its own with the
// standard handles inherited, and reaps it in the background.
Result<> start_detached_process(const std::vector<std::string>& argv);

}  // namespace platform::headless::detail
