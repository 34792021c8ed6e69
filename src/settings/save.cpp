#include <system_error>

#include "platform/file.hpp"
#include "settings/settings.hpp"

namespace settings {

std::expected<void, IoError> Settings::save(const std::filesystem::path& path) const {
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(IoError{ec.message()});
  }
  auto bytes = serialize();
  if (!bytes) return std::unexpected(bytes.error());
  if (auto replaced = platform::replace_file(path, *bytes); !replaced) {
    return std::unexpected(IoError{replaced.error().message});
  }
  return {};
}

}  // namespace settings
