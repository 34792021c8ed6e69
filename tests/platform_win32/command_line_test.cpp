#include "system/command_line.hpp"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

namespace {

// Windows' own parser must give the same list back.
std::vector<std::wstring> parse(const std::wstring& line) {
  int count = 0;
  // A program name first, as CreateProcessW's command line has it.
  std::wstring full = L"prog.exe " + line;
  wchar_t** argv = CommandLineToArgvW(full.c_str(), &count);
  std::vector<std::wstring> out;
  for (int i = 1; i < count; ++i) out.emplace_back(argv[i]);
  LocalFree(argv);
  return out;
}

TEST(CommandLine, WindowsParsesItBackUnchanged) {
  const std::vector<std::vector<std::wstring>> cases = {
      {L"/C", L"C:\\Temp\\nuvra-voice-update.cmd"},
      {L"/C", L"C:\\Users\\Ana Lopes\\AppData\\Local\\Temp\\nuvra-voice-update.cmd"},
      {L"with\ttab", L"trailing backslash\\", L"C:\\dir with space\\"},
      {L"quote \"inside\"", L"back\\\"slash", L"\\\\server\\share"},
      {L"", L"empty before"},
  };
  for (const auto& argv : cases) {
    // The program name takes the first place of the parsed line.
    auto line = platform::win32::command_line(argv);
    EXPECT_EQ(parse(line), argv) << std::string(line.begin(), line.end());
  }
}

TEST(CommandLine, PlainWordsStayUnquoted) {
  EXPECT_EQ(platform::win32::command_line({L"cmd.exe", L"/C", L"C:\\Temp\\x.cmd"}), L"cmd.exe /C C:\\Temp\\x.cmd");
  EXPECT_EQ(platform::win32::command_line({L"cmd.exe", L"/C", L"C:\\A B\\x.cmd"}), L"cmd.exe /C \"C:\\A B\\x.cmd\"");
}

}  // namespace
