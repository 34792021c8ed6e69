/*
 * Translates a Windows virtual-key code into an X keysym name. Letters, digits, keypad digits and
 * function keys are computed from their offset in a contiguous range; other codes are looked up
 * one by one in a table. No table code lies inside those ranges, so the order of the checks does
 * not affect the result.
 */
#include "shortcut_trigger.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace platform::freedesktop {
namespace {

// Keys with a name of their own; letters, digits and function keys follow
// from their ranges. The generic Shift, Ctrl and Alt codes stand for the left
// key, as the listener reports them.
constexpr std::array<std::pair<std::uint32_t, std::string_view>, 55> kNamedKeys{{
    {0x08, "BackSpace"},  {0x09, "Tab"},         {0x0D, "Return"},       {0x10, "Shift_L"},
    {0x11, "Control_L"},  {0x12, "Alt_L"},       {0x13, "Pause"},        {0x14, "Caps_Lock"},
    {0x1B, "Escape"},     {0x20, "space"},       {0x21, "Prior"},        {0x22, "Next"},
    {0x23, "End"},        {0x24, "Home"},        {0x25, "Left"},         {0x26, "Up"},
    {0x27, "Right"},      {0x28, "Down"},        {0x2C, "Print"},        {0x2D, "Insert"},
    {0x2E, "Delete"},     {0x5B, "Super_L"},     {0x5C, "Super_R"},      {0x5D, "Menu"},
    {0x6A, "KP_Multiply"}, {0x6B, "KP_Add"},     {0x6D, "KP_Subtract"},  {0x6E, "KP_Decimal"},
    {0x6F, "KP_Divide"},  {0x90, "Num_Lock"},    {0x91, "Scroll_Lock"},  {0xA0, "Shift_L"},
    {0xA1, "Shift_R"},    {0xA2, "Control_L"},   {0xA3, "Control_R"},    {0xA4, "Alt_L"},
    {0xA5, "ISO_Level3_Shift"}, {0xBA, "semicolon"}, {0xBB, "equal"},    {0xBC, "comma"},
    {0xBD, "minus"},      {0xBE, "period"},      {0xBF, "slash"},        {0xC0, "grave"},
    {0xDB, "bracketleft"}, {0xDC, "backslash"},  {0xDD, "bracketright"}, {0xDE, "apostrophe"},
    {0xE2, "less"},       {0x03, "Cancel"},      {0x0C, "Clear"},        {0x29, "Select"},
    {0x2A, "Print"},      {0x2F, "Help"},        {0x5F, "XF86Sleep"},
}};

}  // namespace

std::optional<std::string> shortcut_trigger(std::uint32_t vk) {
  // Lowercase, the keysym without Shift: 0x48 is 7 past 0x41 and gives "h".
  if (vk >= 0x41 && vk <= 0x5A) return std::string(1, static_cast<char>('a' + (vk - 0x41)));
  if (vk >= 0x30 && vk <= 0x39) return std::string(1, static_cast<char>('0' + (vk - 0x30)));
  if (vk >= 0x60 && vk <= 0x69) return "KP_" + std::to_string(vk - 0x60);
  // Function keys count from 1: 0x77 gives 7 + 1, "F8", and the last code, 0x87, gives "F24".
  if (vk >= 0x70 && vk <= 0x87) return "F" + std::to_string(vk - 0x70 + 1);
  // Keep the array's declared size equal to its entries: a spare slot would hold code 0 and an
  // empty name, and a lookup of 0 would then match it.
  for (const auto& [code, name] : kNamedKeys) {
    if (code == vk) return std::string(name);
  }
  return std::nullopt;
}

}  // namespace platform::freedesktop
