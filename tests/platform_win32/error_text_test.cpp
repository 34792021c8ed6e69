#include "support/error_text.hpp"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(ErrorText, SystemTextWithTheNumber) {
  const std::string text = platform::win32::os_error_text(ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(text.ends_with(" (os error 2)")) << text;
  EXPECT_GT(text.size(), std::string(" (os error 2)").size()) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  EXPECT_EQ(text.find(". ("), std::string::npos) << "no full stop before the number: " << text;
}

TEST(ErrorText, HresultKeepsItsNumber) {
  EXPECT_TRUE(platform::win32::hresult_text(static_cast<long>(0x80070002)).ends_with("(HRESULT 0x80070002)"));
  // An HRESULT the system has no text for still says which one it was.
  EXPECT_EQ(platform::win32::hresult_text(static_cast<long>(0xA0FF1234)), "HRESULT 0xA0FF1234");
}

TEST(ErrorText, LastErrorIsTheCallingThreads) {
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_TRUE(platform::win32::last_error_text().ends_with("(os error 5)"));
}

}  // namespace
