#pragma once
#include <array>
#include <string_view>

namespace update {

// The program files a release must deliver on each target, in the order they
// are checked; the first one is the executable the installer puts in place.
inline constexpr std::array<std::string_view, 1> kLinuxRequiredFiles = {"nuvra-parlora"};
inline constexpr std::array<std::string_view, 2> kWindowsRequiredFiles = {"Nuvra_Parlora.exe",
                                                                          "WebView2Loader.dll"};

// The list this build checks.
#ifdef _WIN32
inline constexpr auto& kRequiredFiles = kWindowsRequiredFiles;
#else
inline constexpr auto& kRequiredFiles = kLinuxRequiredFiles;
#endif
inline constexpr std::string_view kStagedExecutableName = kRequiredFiles[0];

}  // namespace update
