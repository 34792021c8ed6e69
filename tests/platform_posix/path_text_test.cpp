#include "platform/path_text.hpp"

#include <gtest/gtest.h>

namespace {

// A shell script must name the very file, so the bytes stay as they are;
// only the Unicode view refuses what is not UTF-8.
TEST(PathText, PosixKeepsTheBytes) {
  struct Case {
    std::string bytes;
    bool unicode;
  };
  const Case cases[] = {
      {"/home/j\xC3\xB6rg/.local/bin", true},
      {"/opt/Nuvra \xF0\x9F\x8E\xA4", true},
      {"/tmp/latin1-\xE9", false},
      {"/tmp/overlong-\xC0\xAF", false},
      {"/tmp/surrogate-\xED\xA0\x80", false},
  };
  for (const auto& c : cases) {
    const std::filesystem::path path(c.bytes);
    EXPECT_EQ(platform::path_text(path), c.bytes);
    EXPECT_EQ(platform::path_unicode_text(path).has_value(), c.unicode) << c.bytes;
  }
}

}  // namespace
