#include "platform/path_text.hpp"

#include "wide_text.hpp"

namespace platform {

std::string path_text(const std::filesystem::path& path) { return win32::to_utf8(path.native()); }

std::optional<std::string> path_unicode_text(const std::filesystem::path& path) {
  const std::wstring& name = path.native();
  for (std::size_t i = 0; i < name.size(); ++i) {
    const wchar_t unit = name[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      return std::nullopt;
    }
  }
  return win32::to_utf8(name);
}

}  // namespace platform
