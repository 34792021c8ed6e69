#include "lib/eval.hpp"

#include <iostream>

#include "lib/main_window_label.hpp"
#include "text/one_line.hpp"

namespace lib {

void eval(const platform::AppHandle& app, std::string script) {
  auto window = app.get_window(MAIN_WINDOW_LABEL);
  if (!window) return;
  if (auto done = window->eval(std::move(script)); !done) {
    // The page's own exception text can say anything.
    std::cerr << "webview eval failed: " + text::one_line(done.error().message) + '\n';
  }
}

}  // namespace lib
