// Moving and dropping a File: the same on every system; each backend's file
// source supplies close, read and write.
#include <utility>

#include "platform/file.hpp"

namespace platform {

File::File(File&& other) noexcept : native_(other.native_.release()) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)close();
    native_ = other.native_.release();
  }
  return *this;
}

File::~File() { (void)close(); }

}  // namespace platform
