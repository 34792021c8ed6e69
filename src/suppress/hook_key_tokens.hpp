#pragma once
#include <cstdint>
#include <string_view>

namespace suppress {

// The token the keyboard hook reports for a virtual-key code: the listener's
// token of the same key; empty for codes the hook does not report.
std::string_view hook_key_token(std::uint32_t vk) noexcept;

}  // namespace suppress
