# Settings of the cross build for 64-bit Windows (cmake/mingw-w64-x86_64.cmake
# as the toolchain, the libraries of scripts/windows-deps).

# Everything static: an update replaces only the exe and the WebView2 loader,
# so the program may need no other DLL than Windows' own. (The suffixes are
# set here: CMake's Windows platform files reset them after the toolchain.)
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
add_link_options(-static)
# libstdc++ with type_info::operator== weak, so C++23 objects link statically
# (install_libstdcxx in scripts/windows-deps says why).
if(NOT EXISTS "${NUVRA_WINDOWS_DEPS_PREFIX}/lib/libstdc++/libstdc++.a")
  message(FATAL_ERROR "NUVRA_WINDOWS_DEPS_PREFIX (${NUVRA_WINDOWS_DEPS_PREFIX}) is not a folder made by scripts/windows-deps")
endif()
add_link_options("-L${NUVRA_WINDOWS_DEPS_PREFIX}/lib/libstdc++")

add_compile_definitions(UNICODE _UNICODE NOMINMAX)

# The WebView2 SDK restored by scripts/windows-deps: its headers for the
# backend, its x64 loader shipped beside the exe.
set(_webview2 "${NUVRA_WINDOWS_DEPS_PREFIX}/webview2")
set(NUVRA_WEBVIEW2_INCLUDE_DIR "${_webview2}/include")
set(NUVRA_WEBVIEW2_LOADER_DLL "${_webview2}/x64/WebView2Loader.dll")
if(NOT EXISTS "${NUVRA_WEBVIEW2_INCLUDE_DIR}/WebView2.h" OR NOT EXISTS "${NUVRA_WEBVIEW2_LOADER_DLL}")
  message(FATAL_ERROR "WebView2 SDK not found under ${_webview2}: run scripts/windows-deps and pass its "
                      "folder as NUVRA_WINDOWS_DEPS_PREFIX")
endif()
add_library(webview2_sdk INTERFACE)
target_include_directories(webview2_sdk SYSTEM INTERFACE "${NUVRA_WEBVIEW2_INCLUDE_DIR}")
