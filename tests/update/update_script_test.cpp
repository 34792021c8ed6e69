#include <gtest/gtest.h>

#include <string>

#include "update/update_script.hpp"

namespace {

TEST(WindowsUpdateScript, IsTheBatchTextByteForByte) {
  update::UpdateScriptValues v{4242, "C:\\Program Files\\Nuvra Parlora", "C:\\Program Files\\Nuvra Parlora\\.update-staging",
                               "My Parlora.exe"};
  const std::string expected =
      "@echo off\r\n"
      "setlocal enableextensions\r\n"
      "set \"PID=4242\"\r\n"
      "set \"INSTALL=C:\\Program Files\\Nuvra Parlora\"\r\n"
      "set \"STAGING=C:\\Program Files\\Nuvra Parlora\\.update-staging\"\r\n"
      "set \"EXE=My Parlora.exe\"\r\n"
      ":waitloop\r\n"
      "tasklist /FI \"PID eq %PID%\" 2>NUL | find \"%PID%\" >NUL\r\n"
      "if %ERRORLEVEL%==0 (\r\n"
      "timeout /t 1 /nobreak >NUL\r\n"
      "goto waitloop\r\n"
      ")\r\n"
      "timeout /t 1 /nobreak >NUL\r\n"
      "if exist \"%INSTALL%\\%EXE%\" del /f /q \"%INSTALL%\\%EXE%\" >NUL 2>NUL\r\n"
      "if exist \"%INSTALL%\\WebView2Loader.dll\" del /f /q \"%INSTALL%\\WebView2Loader.dll\" >NUL 2>NUL\r\n"
      "if exist \"%INSTALL%\\%EXE%.old\" del /f /q \"%INSTALL%\\%EXE%.old\" >NUL 2>NUL\r\n"
      "if exist \"%INSTALL%\\WebView2Loader.dll.old\" del /f /q \"%INSTALL%\\WebView2Loader.dll.old\" >NUL 2>NUL\r\n"
      "move /y \"%STAGING%\\Nuvra_Parlora.exe\" \"%INSTALL%\\%EXE%\" >NUL 2>NUL\r\n"
      "move /y \"%STAGING%\\WebView2Loader.dll\" \"%INSTALL%\\WebView2Loader.dll\" >NUL 2>NUL\r\n"
      "start \"\" \"%INSTALL%\\%EXE%\"\r\n"
      "rmdir /s /q \"%STAGING%\" >NUL 2>NUL\r\n"
      "del /f /q \"%~f0\" >NUL 2>NUL\r\n";
  EXPECT_EQ(update::windows_update_script(v), expected);
}

TEST(ShQuote, MakesOneWordOfAnyText) {
  EXPECT_EQ(update::sh_quote("a b"), "'a b'");
  EXPECT_EQ(update::sh_quote("it's $HOME `x` \"q\""), "'it'\\''s $HOME `x` \"q\"'");
  EXPECT_EQ(update::sh_quote(""), "''");
}

}  // namespace
