#include "lib/eval.hpp"

#include <iostream>
#include <memory>

#include "lib/main_window_label.hpp"

namespace lib {
namespace {

void hand_over(platform::Window& window, std::string script) {
  if (auto done = window.eval(std::move(script)); !done) {
    std::cerr << "webview eval failed: " << done.error().message << '\n';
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
