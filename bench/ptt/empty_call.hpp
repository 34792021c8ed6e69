#pragma once
// A function that does nothing, defined in its own file so every call is a
// real call: the floor the hook's pass-on path is compared with.
#include <cstdint>

void empty_call(int code, std::uintptr_t wparam, const void* data);
