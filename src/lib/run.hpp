#pragma once

namespace lib {

// The whole life of the program; returns the process exit status.
int run();

}  // namespace lib
