// Diagnostic lines end in a line feed alone, as on every other system: the
// C runtime opens the standard error stream in text mode, which would turn
// each "\n" into CR LF. Compiled into every program (CMake: an interface
// source), before main runs.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

const int kStderrBinary = _setmode(_fileno(stderr), _O_BINARY);

}  // namespace
