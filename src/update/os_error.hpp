#pragma once
#include <string>
#include <system_error>

namespace update {

// The operating system's text for an errno value (thread-safe).
inline std::string os_error_text(int errnum) { return std::generic_category().message(errnum); }

}  // namespace update
