#include "lib/eval.hpp"

#include <iostream>

namespace lib {

void eval(const platform::AppHandle& app, std::string script) {
  auto window = app.get_window("main");
  if (!window) return;
  if (auto done = window->eval(std::move(script)); !done) {
    std::cerr << "webview eval failed: " << done.error().message << '\n';
  }
}

}  // namespace lib
