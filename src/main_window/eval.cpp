#include "main_window/eval.hpp"

#include <iostream>
#include <memory>

#include "main_window/label.hpp"
#include "text/one_line.hpp"

namespace main_window {
namespace {

void hand_over(platform::Window& window, std::string script) {
  if (auto done = window.eval(std::move(script)); !done) {
    // The page's own exception text can say anything.
    std::cerr << "webview eval failed: " + text::one_line(done.error().message) + '\n';
  }
}

}  // namespace

void eval(const platform::AppHandle& app, std::string script) {
  if (auto window = app.get_window(kLabel)) hand_over(*window, std::move(script));
}

void eval(const platform::AppHandle& app, std::string_view script) {
  if (auto window = app.get_window(kLabel)) hand_over(*window, std::string(script));
}

}  // namespace main_window
