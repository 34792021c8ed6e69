#include "input_keysym_to_vk.hpp"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <optional>

namespace platform::x11 {
namespace {

// Keypad digits and the decimal key, as Windows reports them with Num Lock on.
std::optional<std::uint32_t> keypad_number_vk(unsigned long keysym) {
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return 0x60 + (keysym - XK_KP_0);
  if (keysym == XK_KP_Decimal || keysym == XK_KP_Separator) return 0x6E;
  return std::nullopt;
}

bool is_keypad_navigation(unsigned long keysym) {
  switch (keysym) {
    case XK_KP_Home: case XK_KP_Up: case XK_KP_Prior: case XK_KP_Left: case XK_KP_Begin:
    case XK_KP_Right: case XK_KP_End: case XK_KP_Down: case XK_KP_Next: case XK_KP_Insert:
    case XK_KP_Delete:
      return true;
    default:
      return false;
  }
}

// One keysym on its own, with no regard to Num Lock.
std::optional<std::uint32_t> plain_vk(unsigned long keysym) {
  if (keysym >= XK_a && keysym <= XK_z) return 0x41 + (keysym - XK_a);
  if (keysym >= XK_A && keysym <= XK_Z) return 0x41 + (keysym - XK_A);
  if (keysym >= XK_0 && keysym <= XK_9) return 0x30 + (keysym - XK_0);
  if (keysym >= XK_F1 && keysym <= XK_F24) return 0x70 + (keysym - XK_F1);
  if (auto number = keypad_number_vk(keysym)) return number;
  switch (keysym) {
    case XK_BackSpace: return 0x08;
    case XK_Tab: case XK_ISO_Left_Tab: return 0x09;
    case XK_Clear: case XK_KP_Begin: return 0x0C;
    case XK_Return: case XK_KP_Enter: return 0x0D;
    case XK_Pause: return 0x13;
    case XK_Caps_Lock: return 0x14;
    case XK_Escape: return 0x1B;
    case XK_space: return 0x20;
    case XK_Prior: case XK_KP_Prior: return 0x21;
    case XK_Next: case XK_KP_Next: return 0x22;
    case XK_End: case XK_KP_End: return 0x23;
    case XK_Home: case XK_KP_Home: return 0x24;
    case XK_Left: case XK_KP_Left: return 0x25;
    case XK_Up: case XK_KP_Up: return 0x26;
    case XK_Right: case XK_KP_Right: return 0x27;
    case XK_Down: case XK_KP_Down: return 0x28;
    case XK_Select: return 0x29;
    case XK_Execute: return 0x2B;
    case XK_Print: return 0x2C;
    case XK_Insert: case XK_KP_Insert: return 0x2D;
    case XK_Delete: case XK_KP_Delete: return 0x2E;
    case XK_Help: return 0x2F;
    case XK_Super_L: return 0x5B;
    case XK_Super_R: return 0x5C;
    case XK_Menu: return 0x5D;
    case XK_KP_Multiply: return 0x6A;
    case XK_KP_Add: return 0x6B;
    case XK_KP_Subtract: return 0x6D;
    case XK_KP_Divide: return 0x6F;
    case XK_Num_Lock: return 0x90;
    case XK_Scroll_Lock: return 0x91;
    case XK_Shift_L: return 0xA0;
    case XK_Shift_R: return 0xA1;
    case XK_Control_L: return 0xA2;
    case XK_Control_R: return 0xA3;
    case XK_Alt_L: return 0xA4;
    // AltGr is the right Alt key on Windows, whatever the layout makes of it.
    case XK_Alt_R: case XK_ISO_Level3_Shift: case XK_Mode_switch: return 0xA5;
    case XK_semicolon: return 0xBA;
    // Windows names the "+" key of any layout like the US "=" key.
    case XK_equal: case XK_plus: return 0xBB;
    case XK_comma: return 0xBC;
    case XK_minus: return 0xBD;
    case XK_period: return 0xBE;
    case XK_slash: return 0xBF;
    case XK_grave: return 0xC0;
    case XK_bracketleft: return 0xDB;
    case XK_backslash: return 0xDC;
    case XK_bracketright: return 0xDD;
    case XK_apostrophe: return 0xDE;
    case XK_less: return 0xE2;
    // Input method keys of Japanese and Korean keyboards.
    case XK_Hangul: case XK_Kana_Lock: case XK_Hiragana_Katakana: return 0x15;
    case XK_Hangul_Hanja: case XK_Kanji: return 0x19;
    case XK_Henkan_Mode: return 0x1C;
    case XK_Muhenkan: return 0x1D;
    // Browser, volume and media keys.
    case XF86XK_Sleep: return 0x5F;
    case XF86XK_Back: return 0xA6;
    case XF86XK_Forward: return 0xA7;
    case XF86XK_Refresh: case XF86XK_Reload: return 0xA8;
    case XF86XK_Stop: return 0xA9;
    case XF86XK_Search: return 0xAA;
    case XF86XK_Favorites: return 0xAB;
    case XF86XK_HomePage: return 0xAC;
    case XF86XK_AudioMute: return 0xAD;
    case XF86XK_AudioLowerVolume: return 0xAE;
    case XF86XK_AudioRaiseVolume: return 0xAF;
    case XF86XK_AudioNext: return 0xB0;
    case XF86XK_AudioPrev: return 0xB1;
    case XF86XK_AudioStop: return 0xB2;
    case XF86XK_AudioPlay: case XF86XK_AudioPause: return 0xB3;
    case XF86XK_Mail: return 0xB4;
    case XF86XK_AudioMedia: return 0xB5;
    case XF86XK_MyComputer: return 0xB6;
    case XF86XK_Calculator: return 0xB7;
    default: return std::nullopt;
  }
}

}  // namespace

std::uint32_t keysym_to_vk(unsigned long level0, unsigned long level1, bool num_lock) {
  // A keypad key that is a navigation key at level 0 and a number at level 1:
  // Num Lock picks the number, as Windows does.
  if (is_keypad_navigation(level0)) {
    if (auto number = keypad_number_vk(level1); number && num_lock) return *number;
    return *plain_vk(level0);
  }
  // Layouts whose digit row types symbols unshifted (AZERTY, Czech) still
  // give the digit codes on Windows.
  if (level1 >= XK_0 && level1 <= XK_9) return 0x30 + (level1 - XK_0);
  if (level0 != 0) return plain_vk(level0).value_or(VK_UNMAPPED);
  return plain_vk(level1).value_or(VK_UNMAPPED);
}

}  // namespace platform::x11
