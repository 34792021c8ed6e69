#include "lib/eval.hpp"

#include <iostream>
#include <memory>

#include "lib/main_window_label.hpp"
#include "text/one_line.hpp"

namespace lib {
namespace {

void hand_over(platform::Window& window, std::string script) {
  if (auto done = window.eval(std::move(script)); !done) {
    // The page's own exception text can say anything.
    std::cerr << "webview eval failed: " + text::one_line(done.error().message) + '\n';
  }
}

}  // namespace

void eval(const platform::AppHandle& app, std::string script) {
  if (auto window = app.get_window(MAIN_WINDOW_LABEL)) hand_over(*window, std::move(script));
}

void eval(const platform::AppHandle& app, std::string_view script) {
  if (auto window = app.get_window(MAIN_WINDOW_LABEL)) hand_over(*window, std::string(script));
}

}  // namespace lib
