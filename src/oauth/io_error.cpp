#include "oauth/io_error.hpp"

#include <system_error>

namespace oauth {

platform::Error io_error(std::string message) { return platform::Error{std::move(message)}; }

platform::Error os_error(int error_number) {
  return platform::Error{std::system_category().message(error_number) + " (os error " +
                         std::to_string(error_number) + ")"};
}

}  // namespace oauth
