#pragma once
#include <memory>

#include "platform/app.hpp"

namespace main_window {

// Shows, restores and focuses the main window, in that order, and returns it;
// returns null and does nothing before it exists.
std::shared_ptr<platform::Window> bring_forward(const platform::AppHandle& app);

}  // namespace main_window
