#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shortcut_trigger.hpp"

namespace {

TEST(ShortcutTrigger, KeysAsKeysymNames) {
  struct Case {
    std::uint32_t vk;
    std::optional<std::string> trigger;
  };
  const Case cases[] = {
      {0x77, "F8"},       {0x70, "F1"},          {0x87, "F24"},         {0x41, "a"},       {0x5A, "z"},
      {0x30, "0"},        {0x65, "KP_5"},        {0x20, "space"},       {0x11, "Control_L"},
      {0xA3, "Control_R"}, {0x10, "Shift_L"},    {0xA5, "ISO_Level3_Shift"}, {0x5B, "Super_L"},
      {0x6B, "KP_Add"},   {0xDE, "apostrophe"},  {0x0D, "Return"},      {0x07, std::nullopt},
      {0xFF, std::nullopt}, {0x100, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::freedesktop::shortcut_trigger(c.vk), c.trigger) << c.vk;
}

}  // namespace
