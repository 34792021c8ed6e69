// The fixed texts of the desktop tweaks script that the service's pages rely on. What
// the script does in a real web view is covered by the end-to-end tests.
#include <gmock/gmock.h>

#include <string>

#include "lib/desktop_tweaks_script.hpp"

namespace {

using ::testing::HasSubstr;

TEST(DesktopTweaksScript, CarriesTheExactRulesAndNames) {
  const std::string script(lib::desktop_tweaks_script());
  EXPECT_THAT(script, HasSubstr("window.__NUVRA_DESKTOP__ = true;"));
  EXPECT_THAT(script, HasSubstr("/\\/(?:parlora|voice)\\/?$/.test(window.location.pathname)"));
  EXPECT_THAT(script, HasSubstr("\"html,body{overflow:hidden!important;}\""));
  // The scrollbar rules, joined, are exactly these.
  std::string joined;
  for (std::size_t at = script.find("var scrollbarRules ="); at != std::string::npos;) {
    auto open = script.find('"', at);
    auto close = script.find('"', open + 1);
    joined += script.substr(open + 1, close - open - 1);
    auto next = script.find_first_not_of(" \n", close + 1);
    if (script[next] != '+') break;
    at = next;
  }
  EXPECT_EQ(joined,
            "html,body{scrollbar-width:none!important;-ms-overflow-style:none!important;}"
            "*{scrollbar-width:none!important;scrollbar-gutter:auto!important;}"
            "::-webkit-scrollbar{width:0!important;height:0!important;display:none!important;}");
  for (const char* event : {"\"contextmenu\"", "\"keydown\"", "\"mousedown\"", "\"mouseup\"", "\"auxclick\""}) {
    EXPECT_THAT(script, HasSubstr(std::string("window.addEventListener(") + event)) << event;
  }
  EXPECT_THAT(script, HasSubstr("window.__nuvraBlockMouseNav = function"));
  EXPECT_THAT(script, HasSubstr("\"DOMContentLoaded\""));
  for (const char* key : {"PageUp", "PageDown", "Home", "End", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight"}) {
    EXPECT_THAT(script, HasSubstr(std::string("\"") + key + "\"")) << key;
  }
}

}  // namespace
