#pragma once
#include <cstdint>
#include <string_view>

namespace suppress {

// "key:" and the keyboard hook's name of a virtual-key code; empty for codes
// the hook does not name.
std::string_view hook_key_token(std::uint32_t vk) noexcept;

}  // namespace suppress
