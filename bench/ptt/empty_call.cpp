/*
 * Gives the do-nothing function its own translation unit, without link-time inlining.
 */
#include "empty_call.hpp"

void empty_call(int, std::uintptr_t, const void*) {}
