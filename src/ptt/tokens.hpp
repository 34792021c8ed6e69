#pragma once
// Tokens of the global listener's events, in the binding grammar.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/input.hpp"

namespace ptt {

// "key:" and the listener's name of a Windows virtual-key code; codes without
// a name give "key:Unknown<n>".
std::string key_token(std::uint32_t vk);
// "mouse:left", "mouse:right", "mouse:middle", or "mouse:<n>" for other
// buttons (XBUTTON1 and XBUTTON2 are 1 and 2).
std::string button_token(platform::input::Event::Button button, std::uint32_t number);

// The same texts without building a string: views of tables made once, for
// key codes below 512 (the Windows codes and those a platform gives keys
// Windows has no code for) and for button numbers below 256. Empty outside
// those ranges.
std::string_view key_token_view(std::uint32_t vk) noexcept;
std::string_view button_token_view(platform::input::Event::Button button, std::uint32_t number) noexcept;

}  // namespace ptt
