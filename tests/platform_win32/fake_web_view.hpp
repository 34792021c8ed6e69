#pragma once
// A stand-in web view for the window host's tests: records what reaches it
// and comes up only when the test says so.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "web_view_port.hpp"

namespace win32_test {

struct FakeWebView {
  struct Shared {
    std::mutex mutex;
    // "navigate <url>", "eval <script>", "reload", "html <page>", "focus",
    // "parent moved"
    std::vector<std::string> log;
    int starts = 0;  // web views started in this window
    RECT bounds{};
    HWND parent = nullptr;
    std::string document_script;
    platform::win32::WebViewEvents events;
    std::function<void(platform::Result<std::unique_ptr<platform::win32::WebViewPort>>)> done;
    // Evaluations whose completion the test holds back.
    bool hold_scripts = false;
    std::vector<std::function<void()>> held;
    std::vector<std::string> snapshot() {
      std::lock_guard lock(mutex);
      return log;
    }
  };

  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  platform::Result<> start_failure;  // returned by the starter when set to an error

  platform::win32::WebViewStarter starter();
  // Main thread: the web view comes up, or fails.
  void come_up();
  void fail(std::string message);
};

}  // namespace win32_test
