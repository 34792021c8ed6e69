#include <system_error>

#include "platform/file.hpp"
#include "settings/settings.hpp"

namespace settings {

std::expected<void, IoError> Settings::save(const std::filesystem::path& path, const OtherMembers& others) const {
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(IoError{ec.message()});
  }
  auto bytes = serialize(others);
  if (!bytes) return std::unexpected(bytes.error());
  if (auto replaced = platform::replace_file(path, *bytes); !replaced) {
    return std::unexpected(IoError{replaced.error().message});
  }
  return {};
}

std::filesystem::path unusable_copy_path(const std::filesystem::path& path) {
  std::filesystem::path copy = path;
  copy += ".unusable";
  return copy;
}

std::expected<void, IoError> keep_unusable_file(const std::filesystem::path& path) {
  std::error_code ec;
  // rename replaces an older copy in one step.
  std::filesystem::rename(path, unusable_copy_path(path), ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return std::unexpected(IoError{"could not keep the unusable settings file as '" +
                                   unusable_copy_path(path).string() + "': " + ec.message()});
  }
  return {};
}

}  // namespace settings
