#pragma once
#include <expected>
#include <string>
#include <utility>

namespace platform {

// An error carries only a human-readable message; callers print or show it.
struct Error {
  std::string message;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> failure(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

}  // namespace platform
