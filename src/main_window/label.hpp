#pragma once

namespace main_window {

// The label the main window is made with and found by.
inline constexpr char kLabel[] = "main";

}  // namespace main_window
