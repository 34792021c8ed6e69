// Moving and dropping a File: the same on every system; each backend's file
// source supplies close, read and write.
#include <utility>

#include "platform/file.hpp"

namespace platform {

File::File(File&& other) noexcept : native_(std::exchange(other.native_, CLOSED)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)close();
    native_ = std::exchange(other.native_, CLOSED);
  }
  return *this;
}

File::~File() { (void)close(); }

}  // namespace platform
