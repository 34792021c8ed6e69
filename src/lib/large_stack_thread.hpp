#pragma once
#include <cstddef>
#include <functional>

namespace lib {

inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

// Runs `work` on a new thread with a stack of `stack_size` bytes and waits for
// it. False when such a thread cannot be created (`work` then never runs).
bool run_on_thread_with_stack(std::size_t stack_size, const std::function<void()>& work);

}  // namespace lib
