#include "suppress/hook_key_tokens.hpp"

#include <bitset>

#include "ptt/tokens.hpp"

namespace suppress {
namespace {

// The codes the keyboard hook reports: every key but Pause, Caps Lock, Print
// Screen, the ISO key beside left Shift and the codes without a name.
std::bitset<256> reported_codes() {
  std::bitset<256> codes;
  for (unsigned vk : {0x08u, 0x09u, 0x0Du, 0x1Bu, 0x20u, 0x11u, 0xA2u, 0xA3u, 0x2Du, 0x2Eu, 0x5Bu, 0x5Cu, 0x6Au,
                      0x6Bu, 0x6Du, 0x6Eu, 0x6Fu, 0x90u, 0x91u, 0xA0u, 0xA1u, 0xA4u, 0xA5u})
    codes.set(vk);
  auto range = [&](unsigned first, unsigned last) {
    for (unsigned vk = first; vk <= last; ++vk) codes.set(vk);
  };
  range(0x21, 0x28);  // navigation
  range(0x30, 0x39);  // main-block digits
  range(0x41, 0x5A);  // letters
  range(0x60, 0x69);  // keypad digits
  range(0x70, 0x87);  // F1 to F24
  range(0xBA, 0xC0);
  range(0xDB, 0xDE);
  return codes;
}

}  // namespace

std::string_view hook_key_token(std::uint32_t vk) noexcept {
  static const std::bitset<256> reported = reported_codes();
  if (vk >= 256 || !reported.test(vk)) return {};
  // The listener's name: both sources report one key, and a capture must bind
  // the same name whichever reports first (with two namings, "Num5" would be
  // the main-block 5 for one and the keypad 5 for the other).
  return ptt::key_token_view(vk);
}

}  // namespace suppress
