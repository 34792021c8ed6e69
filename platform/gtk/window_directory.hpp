#pragma once
// Every live window of this process, so a second launch can find one by title.
#include <memory>
#include <string>

namespace platform::gtk {

class WebWindow;

// Main thread only.
void remember_window(const std::shared_ptr<WebWindow>& window);
// Shows, deiconifies and presents the first window with exactly this title,
// hidden ones included. False when there is none.
bool bring_forward_window_titled(const std::string& title);

}  // namespace platform::gtk
