#pragma once
#include <string>

#include "platform/result.hpp"

namespace oauth {

// An error of the same kind as the operating system's input/output errors,
// carrying a fixed message.
platform::Error io_error(std::string message);

}  // namespace oauth
