#include "tray/shown.hpp"

#include <iostream>
#include <utility>

namespace tray {

void on_shown_changed(const platform::AppHandle& app, bool shown) {
  auto record = app.try_state<Shown>();
  if (!record) return;
  record->state.store(shown ? Shown::State::Shown : Shown::State::NotShown);
  if (!shown && !record->absence_reported.exchange(true)) {
    std::cerr << "no system tray shows the Nuvra Parlora icon: closing the window quits the program\n";
  }
  if (auto then = std::exchange(record->when_known, nullptr)) then(app, shown);
}

Shown::State icon_state(const platform::AppHandle& app) {
  auto record = app.try_state<Shown>();
  return record ? record->state.load() : Shown::State::Shown;
}

void once_known(const platform::AppHandle& app, std::function<void(const platform::AppHandle&, bool shown)> then) {
  auto record = app.try_state<Shown>();
  const Shown::State state = record ? record->state.load() : Shown::State::Shown;
  if (state != Shown::State::Unknown) {
    then(app, state == Shown::State::Shown);
    return;
  }
  record->when_known = std::move(then);
}

}  // namespace tray
