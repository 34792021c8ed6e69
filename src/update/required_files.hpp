#pragma once
#include <array>
#include <string_view>

namespace update {

// The program files every release must deliver, in the order they are
// checked; the first one is the executable the installer puts in place.
#ifdef _WIN32
inline constexpr std::array<std::string_view, 2> REQUIRED_FILES = {"Nuvra_Parlora.exe", "WebView2Loader.dll"};
#else
inline constexpr std::array<std::string_view, 1> REQUIRED_FILES = {"nuvra-parlora"};
#endif
inline constexpr std::string_view STAGED_EXECUTABLE_NAME = REQUIRED_FILES[0];

}  // namespace update
