#pragma once
// The errors every backend gives for a window that can no longer act.
#include <string>

namespace platform {

inline std::string window_closed_error(const std::string& label) { return "window '" + label + "' is closed"; }
inline std::string application_ended_error() { return "the application has ended"; }

}  // namespace platform
