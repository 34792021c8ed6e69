#pragma once
#include <string>

namespace update {

// Inside a catch block: the caught exception as an error message ("out of
// memory", "internal error: " + what()). Never throws, even when memory has
// run out.
std::string current_exception_text() noexcept;

}  // namespace update
