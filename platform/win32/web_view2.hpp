#pragma once
// The WebView2 web view behind WebViewPort.
//
// WebView2Loader.dll is loaded at run time from the program's own folder
// instead of being linked: the SDK's import and static libraries are built
// for MSVC, and a program linked against the DLL would not start at all
// without it, before it could tell the user why. Loaded here, a missing
// loader or runtime becomes an error with words a user can act on.
#include <filesystem>

#include "web_view_port.hpp"

namespace platform::win32 {

// `profile` holds cookies and local storage; it survives restarts.
WebViewStarter web_view2_starter(std::filesystem::path profile);

}  // namespace platform::win32
