# Sanitized builds, in a build folder of their own (scripts/test-sanitized):
#   NUVRA_SANITIZE=address  AddressSanitizer + UndefinedBehaviorSanitizer
#   NUVRA_SANITIZE=thread   ThreadSanitizer
# Every finding stops the program, so a test cannot pass over one. What the
# sanitizers report inside third-party libraries is kept out at run time by
# the suppression files in tools/sanitizers/, never by flags here.
set(NUVRA_SANITIZE "" CACHE STRING "Sanitizers to build with: empty, address (ASan + UBSan) or thread (TSan)")
set_property(CACHE NUVRA_SANITIZE PROPERTY STRINGS "" address thread)

if(NUVRA_SANITIZE STREQUAL "address")
  set(_nuvra_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(NUVRA_SANITIZE STREQUAL "thread")
  set(_nuvra_sanitize_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT NUVRA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "NUVRA_SANITIZE must be empty, address or thread, not '${NUVRA_SANITIZE}'")
endif()

if(_nuvra_sanitize_flags)
  # The instrumentation misleads GCC's flow analysis: std::regex in the test
  # programs draws -Wmaybe-uninitialized warnings that the plain build does not.
  add_compile_options(${_nuvra_sanitize_flags} -Wno-maybe-uninitialized)
  add_link_options(${_nuvra_sanitize_flags})
endif()

# Fuzzing build (scripts/fuzz, clang only): every library gets libFuzzer's
# coverage hooks with ASan + UBSan; the targets in fuzz/ add the fuzzer's main.
option(NUVRA_FUZZ "Build the libFuzzer targets in fuzz/ (clang)" OFF)
if(NUVRA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR _nuvra_sanitize_flags)
    message(FATAL_ERROR "NUVRA_FUZZ needs clang and no NUVRA_SANITIZE")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
