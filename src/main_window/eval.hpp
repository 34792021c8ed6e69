#pragma once
#include <string>
#include <string_view>

#include "platform/app.hpp"

namespace main_window {

// Runs a script in the main window's page; does nothing when that window does
// not exist. Callable from any thread; never waits for the page.
void eval(const platform::AppHandle& app, std::string script);
// The same for scripts kept as constants: the text is copied only when there
// is a page to hand it to.
void eval(const platform::AppHandle& app, std::string_view script);

}  // namespace main_window
