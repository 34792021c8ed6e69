// Without any display the toolkit cannot start, and building the app says so.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/app.hpp"

namespace {

TEST(NoDisplayTest, BuildingTheAppWithNoDisplayNamedReportsNoDisplay) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  auto app = platform::Builder().build(platform::AppConfig{"com.nuvra.platform-gtk-test", "Test", "0.0.1", {}});
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error().kind, platform::BuildError::Kind::NoDisplay);
}

}  // namespace
