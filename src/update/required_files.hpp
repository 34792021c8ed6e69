#pragma once
#include <array>
#include <string_view>

namespace update {

// The program files a release must deliver on each target, in the order they
// are checked; the first one is the executable the installer puts in place.
inline constexpr std::array<std::string_view, 1> LINUX_REQUIRED_FILES = {"nuvra-parlora"};
inline constexpr std::array<std::string_view, 2> WINDOWS_REQUIRED_FILES = {"Nuvra_Parlora.exe",
                                                                           "WebView2Loader.dll"};

// The list this build checks.
#ifdef _WIN32
inline constexpr auto& REQUIRED_FILES = WINDOWS_REQUIRED_FILES;
#else
inline constexpr auto& REQUIRED_FILES = LINUX_REQUIRED_FILES;
#endif
inline constexpr std::string_view STAGED_EXECUTABLE_NAME = REQUIRED_FILES[0];

}  // namespace update
