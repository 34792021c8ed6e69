#pragma once
// A Win32 icon from the platform's PNG image. Icons since Vista may hold a
// PNG directly, so CreateIconFromResourceEx decodes it; no image library.
// https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-createiconfromresourceex
#include <windows.h>

#include <optional>
#include <utility>

#include "platform/image.hpp"

namespace platform::win32 {

// Owns the icon. Empty when the image does not decode.
class OwnedIcon {
 public:
  OwnedIcon() = default;
  explicit OwnedIcon(HICON icon) : icon_(icon) {}
  OwnedIcon(OwnedIcon&& other) noexcept : icon_(other.icon_) { other.icon_ = nullptr; }
  OwnedIcon& operator=(OwnedIcon&& other) noexcept {
    std::swap(icon_, other.icon_);
    return *this;
  }
  OwnedIcon(const OwnedIcon&) = delete;
  OwnedIcon& operator=(const OwnedIcon&) = delete;
  ~OwnedIcon() {
    if (icon_) DestroyIcon(icon_);
  }
  HICON get() const { return icon_; }
  HICON release() { return std::exchange(icon_, nullptr); }

 private:
  HICON icon_ = nullptr;
};

// `size` in pixels; 0 takes the system's size for small icons.
OwnedIcon icon_from_image(const std::optional<Image>& image, int size = 0);

}  // namespace platform::win32
