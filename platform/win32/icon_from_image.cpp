#include "icon_from_image.hpp"

namespace platform::win32 {

OwnedIcon icon_from_image(const std::optional<Image>& image, int size) {
  if (!image || image->png.empty()) return {};
  if (size == 0) size = GetSystemMetrics(SM_CXSMICON);
  auto* bytes = const_cast<PBYTE>(reinterpret_cast<const BYTE*>(image->png.data()));
  return OwnedIcon(CreateIconFromResourceEx(bytes, static_cast<DWORD>(image->png.size()), TRUE, 0x00030000, size,
                                            size, LR_DEFAULTCOLOR));
}

}  // namespace platform::win32
