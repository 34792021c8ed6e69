#include "tray/shown.hpp"

#include <iostream>

namespace tray {

void on_shown_changed(const platform::AppHandle& app, bool shown) {
  auto record = app.try_state<Shown>();
  if (!record) return;
  record->shown.store(shown);
  if (!shown && !record->absence_reported.exchange(true)) {
    std::cerr << "no system tray shows the Nuvra Parlora icon: closing the window quits the program\n";
  }
}

bool icon_shown(const platform::AppHandle& app) {
  auto record = app.try_state<Shown>();
  return !record || record->shown.load();
}

}  // namespace tray
