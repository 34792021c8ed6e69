#pragma once
#include <string>

#include "platform/app.hpp"

namespace lib {

// Runs a script in the main window's page; does nothing when that window does
// not exist. Callable from any thread; never waits for the page.
void eval(const platform::AppHandle& app, std::string script);

}  // namespace lib
