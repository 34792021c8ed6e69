#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "update/update_script.hpp"

namespace {

// cmd reads the file in the console's code page: only ASCII survives every
// code page, and a path written into it would be read as commands.
TEST(WindowsUpdateScript, IsAsciiWithCrLfLinesAndCarriesOnlyThePid) {
  const std::string text = update::windows_update_script(4242);
  for (unsigned char c : text) ASSERT_LT(c, 0x80u);
  EXPECT_TRUE(text.starts_with("@echo off\r\nsetlocal enableextensions enabledelayedexpansion\r\n"));
  EXPECT_NE(text.find("\r\nset \"PID=4242\"\r\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\r\n"));
  EXPECT_EQ(text.find("\r\r"), std::string::npos);
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    ASSERT_EQ(text[at - 1], '\r') << "at byte " << at;
  }
  EXPECT_EQ(update::windows_update_script(17).find("4242"), std::string::npos);
}

TEST(WindowsUpdateScript, PathsTravelInTheEnvironment) {
  update::UpdateScriptValues v{1, "C:\\Users\\Jos\xC3\xA9\\100% (x86) & co", "C:\\s", "My Parlora.exe"};
  const auto environment = update::windows_update_environment(v, "C:\\Temp\\nuvra-update-1");
  const std::vector<std::pair<std::string, std::string>> expected = {{"INSTALL", v.install},
                                                                     {"STAGING", "C:\\s"},
                                                                     {"EXE", "My Parlora.exe"},
                                                                     {"WORK", "C:\\Temp\\nuvra-update-1"}};
  EXPECT_EQ(environment, expected);
}

TEST(ShQuote, MakesOneWordOfAnyText) {
  EXPECT_EQ(update::sh_quote("a b"), "'a b'");
  EXPECT_EQ(update::sh_quote("it's $HOME `x` \"q\""), "'it'\\''s $HOME `x` \"q\"'");
  EXPECT_EQ(update::sh_quote(""), "''");
}

}  // namespace
