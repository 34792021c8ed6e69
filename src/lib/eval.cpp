#include "lib/eval.hpp"

#include <iostream>

#include "lib/main_window_label.hpp"

namespace lib {

void eval(const platform::AppHandle& app, std::string script) {
  auto window = app.get_window(MAIN_WINDOW_LABEL);
  if (!window) return;
  if (auto done = window->eval(std::move(script)); !done) {
    std::cerr << "webview eval failed: " << done.error().message << '\n';
  }
}

}  // namespace lib
