#include "oauth/io_error.hpp"

namespace oauth {

platform::Error io_error(std::string message) { return platform::Error{std::move(message)}; }

}  // namespace oauth
