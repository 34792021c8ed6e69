#include <iostream>
#include <thread>

#include "state/app_state.hpp"
#include "suppress/suppress.hpp"

namespace suppress {

AppHolder app_holder;

bool AppHolder::set(const platform::AppHandle& app) {
  if (get()) return false;
  // Never freed: the hook thread may use it until the process is gone.
  auto* held = new Held{app, state::AppState::of(app)};
  const Held* expected = nullptr;
  if (!held_.compare_exchange_strong(expected, held, std::memory_order_acq_rel)) {
    delete held;
    return false;
  }
  return true;
}

namespace {

void run_hooks() {
  namespace input = platform::input;
  // Either hook may fail alone; the wait goes on regardless.
  if (!input::install_mouse_hook(&mouse_hook)) std::cerr << "failed to install mouse suppression hook\n";
  if (!input::install_keyboard_hook(&keyboard_hook)) std::cerr << "failed to install keyboard hook\n";
  while (input::wait_message() > 0) {
  }
  input::uninstall_hooks();
}

}  // namespace

void start(const platform::AppHandle& app) {
  if (!app_holder.set(app)) return;
  // A thread that cannot be started throws, and the program stops.
  std::thread(run_hooks).detach();
}

}  // namespace suppress
