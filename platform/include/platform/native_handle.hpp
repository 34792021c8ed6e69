#pragma once
// A system handle as the interfaces hold it: a file descriptor or socket on
// POSIX, a HANDLE or SOCKET on Windows. One sentinel for none, all bits set:
// -1 as a descriptor, INVALID_HANDLE_VALUE and INVALID_SOCKET on Windows.
// A plain value; the class holding it owns what it names.
#include <cstdint>
#include <type_traits>
#include <utility>

namespace platform {

class NativeHandle {
 public:
  constexpr NativeHandle() = default;

  // The handle value the system gave; its own "none" stays none.
  template <class T>
  static NativeHandle of(T value) {
    if constexpr (std::is_pointer_v<T>) {
      return NativeHandle(reinterpret_cast<std::uintptr_t>(value));
    } else {
      return NativeHandle(static_cast<std::uintptr_t>(static_cast<std::intmax_t>(value)));
    }
  }

  constexpr bool open() const { return value_ != kNone; }
  constexpr std::uintptr_t value() const { return value_; }
  // Hands the value over and holds none from now on (moves, closing).
  constexpr NativeHandle release() { return NativeHandle(std::exchange(value_, kNone)); }

 private:
  static constexpr std::uintptr_t kNone = ~std::uintptr_t{0};
  constexpr explicit NativeHandle(std::uintptr_t value) : value_(value) {}
  std::uintptr_t value_ = kNone;
};

}  // namespace platform
