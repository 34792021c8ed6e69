/*
 * Holds weak references in the order windows were remembered, so the list keeps no window alive
 * and the earliest match wins a title search.
 */
#include "window_directory.hpp"

#include <vector>

#include "web_window.hpp"

namespace platform::gtk {
namespace {

std::vector<std::weak_ptr<WebWindow>>& windows() {
  static std::vector<std::weak_ptr<WebWindow>> list;
  return list;
}

}  // namespace

void remember_window(const std::shared_ptr<WebWindow>& window) {
  // Expired entries are dropped only here; the search skips them.
  std::erase_if(windows(), [](const auto& weak) { return weak.expired(); });
  windows().push_back(window);
}

bool bring_forward_window_titled(const std::string& title) {
  for (const auto& weak : windows()) {
    auto window = weak.lock();
    if (window && window->alive() && window->title() == title) {
      window->bring_forward();
      return true;
    }
  }
  return false;
}

}  // namespace platform::gtk
