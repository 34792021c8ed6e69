# Cross-compiles for 64-bit Windows with Debian's mingw-w64 toolchain, in its
# posix threads flavour (std::thread and std::mutex need it with GCC 12).
#
# Libraries are searched only in the mingw sysroot and in the folder given by
# NUVRA_WINDOWS_DEPS_PREFIX (what scripts/windows-deps prints), never in the
# build machine's /usr, so a Linux library can never end up on a Windows link
# line. Programs (python3, the code generators) still come from the host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_triplet}-windres)
set(CMAKE_AR ${_triplet}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triplet}-ranlib CACHE FILEPATH "")

if(NOT NUVRA_WINDOWS_DEPS_PREFIX AND DEFINED ENV{NUVRA_WINDOWS_DEPS_PREFIX})
  set(NUVRA_WINDOWS_DEPS_PREFIX "$ENV{NUVRA_WINDOWS_DEPS_PREFIX}")
endif()
# try_compile projects read the toolchain file again; hand them the prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NUVRA_WINDOWS_DEPS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_triplet} ${NUVRA_WINDOWS_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config sees only the cross-built libraries.
if(NUVRA_WINDOWS_DEPS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${NUVRA_WINDOWS_DEPS_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# Test programs run through Wine.
find_program(NUVRA_WINE wine)
if(NUVRA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NUVRA_WINE})
endif()
