#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "input_keysym_to_vk.hpp"

namespace {

using platform::x11::keysym_to_vk;
// No code: the keysym alone names nothing Windows knows.
constexpr std::uint32_t kNoCode = 0;

struct Case {
  const char* what;
  unsigned long level0;
  unsigned long level1;
  bool num_lock;
  std::uint32_t vk;
};

// Keysyms as a US keyboard map (and Xvfb's) puts them on their keycodes.
constexpr Case kCases[] = {
    {"a", XK_a, XK_A, false, 0x41},
    {"z", XK_z, XK_Z, false, 0x5A},
    {"upper-case letter at level 0", XK_Q, XK_q, false, 0x51},
    {"1", XK_1, XK_exclam, false, 0x31},
    {"0", XK_0, XK_parenright, false, 0x30},
    {"9", XK_9, XK_parenleft, false, 0x39},
    {"F1", XK_F1, XK_F1, false, 0x70},
    {"F8", XK_F8, XK_F8, false, 0x77},
    {"F12", XK_F12, XK_F12, false, 0x7B},
    {"F13", XK_F13, XK_F13, false, 0x7C},
    {"F24", XK_F24, XK_F24, false, 0x87},
    {"F25 has no code", XK_F25, XK_F25, false, kNoCode},
    {"BackSpace", XK_BackSpace, XK_BackSpace, false, 0x08},
    {"Tab", XK_Tab, XK_ISO_Left_Tab, false, 0x09},
    {"Return", XK_Return, XK_Return, false, 0x0D},
    {"Pause", XK_Pause, XK_Break, false, 0x13},
    {"Caps_Lock", XK_Caps_Lock, XK_Caps_Lock, false, 0x14},
    {"Escape", XK_Escape, XK_Escape, false, 0x1B},
    {"space", XK_space, XK_space, false, 0x20},
    {"Prior", XK_Prior, XK_Prior, false, 0x21},
    {"Next", XK_Next, XK_Next, false, 0x22},
    {"End", XK_End, XK_End, false, 0x23},
    {"Home", XK_Home, XK_Home, false, 0x24},
    {"Left", XK_Left, XK_Left, false, 0x25},
    {"Up", XK_Up, XK_Up, false, 0x26},
    {"Right", XK_Right, XK_Right, false, 0x27},
    {"Down", XK_Down, XK_Down, false, 0x28},
    {"Print", XK_Print, XK_Sys_Req, false, 0x2C},
    {"Insert", XK_Insert, XK_Insert, false, 0x2D},
    {"Delete", XK_Delete, XK_Delete, false, 0x2E},
    {"Super_L", XK_Super_L, XK_Super_L, false, 0x5B},
    {"Super_R", XK_Super_R, XK_Super_R, false, 0x5C},
    {"Menu", XK_Menu, XK_Menu, false, 0x5D},
    {"Num_Lock", XK_Num_Lock, XK_Num_Lock, false, 0x90},
    {"Scroll_Lock", XK_Scroll_Lock, XK_Scroll_Lock, false, 0x91},
    {"Shift_L", XK_Shift_L, XK_Shift_L, false, 0xA0},
    {"Shift_R", XK_Shift_R, XK_Shift_R, false, 0xA1},
    {"Control_L", XK_Control_L, XK_Control_L, false, 0xA2},
    {"Control_R", XK_Control_R, XK_Control_R, false, 0xA3},
    {"Alt_L", XK_Alt_L, XK_Meta_L, false, 0xA4},
    {"Alt_R", XK_Alt_R, XK_Meta_R, false, 0xA5},
    {"ISO_Level3_Shift (AltGr)", XK_ISO_Level3_Shift, XK_ISO_Level3_Shift, false, 0xA5},
    {"semicolon", XK_semicolon, XK_colon, false, 0xBA},
    {"equal", XK_equal, XK_plus, false, 0xBB},
    {"comma", XK_comma, XK_less, false, 0xBC},
    {"minus", XK_minus, XK_underscore, false, 0xBD},
    {"period", XK_period, XK_greater, false, 0xBE},
    {"slash", XK_slash, XK_question, false, 0xBF},
    {"grave", XK_grave, XK_asciitilde, false, 0xC0},
    {"bracketleft", XK_bracketleft, XK_braceleft, false, 0xDB},
    {"backslash", XK_backslash, XK_bar, false, 0xDC},
    {"bracketright", XK_bracketright, XK_braceright, false, 0xDD},
    {"apostrophe", XK_apostrophe, XK_quotedbl, false, 0xDE},
    {"ISO key less/greater", XK_less, XK_greater, false, 0xE2},
    // Keypad operators do not depend on Num Lock.
    {"KP_Multiply", XK_KP_Multiply, XK_KP_Multiply, false, 0x6A},
    {"KP_Add", XK_KP_Add, XK_KP_Add, true, 0x6B},
    {"KP_Subtract", XK_KP_Subtract, XK_KP_Subtract, false, 0x6D},
    {"KP_Divide", XK_KP_Divide, XK_KP_Divide, true, 0x6F},
    {"KP_Enter is Return", XK_KP_Enter, XK_KP_Enter, false, 0x0D},
    {"a dedicated KP_Decimal key", XK_KP_Decimal, XK_KP_Decimal, false, 0x6E},
    // Keypad digit keys: navigation at level 0, digit at level 1.
    {"KP_0 with Num Lock", XK_KP_Insert, XK_KP_0, true, 0x60},
    {"KP_1 with Num Lock", XK_KP_End, XK_KP_1, true, 0x61},
    {"KP_2 with Num Lock", XK_KP_Down, XK_KP_2, true, 0x62},
    {"KP_3 with Num Lock", XK_KP_Next, XK_KP_3, true, 0x63},
    {"KP_4 with Num Lock", XK_KP_Left, XK_KP_4, true, 0x64},
    {"KP_5 with Num Lock", XK_KP_Begin, XK_KP_5, true, 0x65},
    {"KP_6 with Num Lock", XK_KP_Right, XK_KP_6, true, 0x66},
    {"KP_7 with Num Lock", XK_KP_Home, XK_KP_7, true, 0x67},
    {"KP_8 with Num Lock", XK_KP_Up, XK_KP_8, true, 0x68},
    {"KP_9 with Num Lock", XK_KP_Prior, XK_KP_9, true, 0x69},
    {"KP_Decimal with Num Lock", XK_KP_Delete, XK_KP_Decimal, true, 0x6E},
    {"KP_Separator (German keypad) with Num Lock", XK_KP_Delete, XK_KP_Separator, true, 0x6E},
    {"KP_0 without Num Lock", XK_KP_Insert, XK_KP_0, false, 0x2D},
    {"KP_1 without Num Lock", XK_KP_End, XK_KP_1, false, 0x23},
    {"KP_2 without Num Lock", XK_KP_Down, XK_KP_2, false, 0x28},
    {"KP_3 without Num Lock", XK_KP_Next, XK_KP_3, false, 0x22},
    {"KP_4 without Num Lock", XK_KP_Left, XK_KP_4, false, 0x25},
    {"KP_5 without Num Lock is Clear", XK_KP_Begin, XK_KP_5, false, 0x0C},
    {"KP_6 without Num Lock", XK_KP_Right, XK_KP_6, false, 0x27},
    {"KP_7 without Num Lock", XK_KP_Home, XK_KP_7, false, 0x24},
    {"KP_8 without Num Lock", XK_KP_Up, XK_KP_8, false, 0x26},
    {"KP_9 without Num Lock", XK_KP_Prior, XK_KP_9, false, 0x21},
    {"KP_Decimal without Num Lock", XK_KP_Delete, XK_KP_Decimal, false, 0x2E},
    // Other layouts.
    {"AZERTY digit row: ampersand/1", XK_ampersand, XK_1, false, 0x31},
    {"AZERTY digit row: minus/6 is the digit", XK_minus, XK_6, false, 0x36},
    {"AZERTY digit row: agrave/0", XK_agrave, XK_0, false, 0x30},
    {"German plus key", XK_plus, XK_asterisk, false, 0xBB},
    {"nothing at level 0", 0, XK_Alt_L, false, 0xA4},
    // Keys the name tables do not know keep the code Windows gives them.
    {"volume up", XF86XK_AudioRaiseVolume, XF86XK_AudioRaiseVolume, false, 0xAF},
    {"browser back", XF86XK_Back, XF86XK_Back, false, 0xA6},
    // Keys Windows has no code for.
    {"Cyrillic letter", XK_Cyrillic_ef, XK_Cyrillic_EF, false, kNoCode},
    // Letter keys of Latin layouts, as Windows codes them.
    {"German o umlaut", XK_odiaeresis, XK_Odiaeresis, false, 0xC0},
    {"German u umlaut", XK_udiaeresis, XK_Udiaeresis, false, 0xBA},
    {"German sharp s", XK_ssharp, XK_question, false, 0xDB},
    {"French u grave", XK_ugrave, XK_percent, false, 0xC0},
    {"KP_Equal", XK_KP_Equal, XK_KP_Equal, false, kNoCode},
    {"NoSymbol", 0, 0, false, kNoCode},
};

TEST(KeysymToVk, GivesTheCodesWindowsGives) {
  for (const Case& c : kCases) {
    EXPECT_EQ(keysym_to_vk(c.level0, c.level1, c.num_lock).value_or(kNoCode), c.vk)
        << c.what << " (keysyms " << std::hex << c.level0 << "/" << c.level1 << ", Num Lock " << c.num_lock << ")";
  }
}

TEST(KeysymToVk, NumLockDoesNotChangeKeysOutsideTheKeypad) {
  for (const Case& c : kCases) {
    bool keypad_digit_key = c.level1 >= XK_KP_0 && c.level1 <= XK_KP_9;
    keypad_digit_key = keypad_digit_key || c.level1 == XK_KP_Decimal || c.level1 == XK_KP_Separator;
    if (keypad_digit_key && c.level0 != c.level1) continue;
    EXPECT_EQ(keysym_to_vk(c.level0, c.level1, !c.num_lock).value_or(kNoCode), c.vk) << c.what;
  }
}

}  // namespace
