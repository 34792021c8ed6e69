#pragma once
// The per-user base folders of the XDG base directory convention.
#include <filesystem>

#include "platform/result.hpp"

namespace platform::posix {

// $XDG_CONFIG_HOME, else ~/.config (likewise data: ~/.local/share, cache: ~/.cache).
Result<std::filesystem::path> xdg_config_home();
Result<std::filesystem::path> xdg_data_home();
Result<std::filesystem::path> xdg_cache_home();

// The application's own folder below one of them; the identifier must be a
// plain folder name.
Result<std::filesystem::path> app_folder(const Result<std::filesystem::path>& base,
                                         const std::string& identifier);

}  // namespace platform::posix
