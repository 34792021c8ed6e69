#include "fake_web_view.hpp"

namespace win32_test {
namespace {

class FakePort final : public platform::win32::WebViewPort {
 public:
  explicit FakePort(std::shared_ptr<FakeWebView::Shared> shared) : shared_(std::move(shared)) {}
  platform::Result<> navigate(const std::string& url) override {
    std::lock_guard lock(shared_->mutex);
    shared_->log.push_back("navigate " + url);
    return {};
  }
  platform::Result<> execute_script(const std::string& script, std::function<void()> finished) override {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->log.push_back("eval " + script);
      if (shared_->hold_scripts) {
        shared_->held.push_back(std::move(finished));
        return {};
      }
    }
    finished();
    return {};
  }
  platform::Result<> reload() override {
    std::lock_guard lock(shared_->mutex);
    shared_->log.push_back("reload");
    return {};
  }
  platform::Result<> show_html(const std::string& html) override {
    std::lock_guard lock(shared_->mutex);
    shared_->log.push_back("html " + html);
    return {};
  }
  void parent_moved() override {
    std::lock_guard lock(shared_->mutex);
    shared_->log.push_back("parent moved");
  }
  void set_bounds(const RECT& client) override {
    std::lock_guard lock(shared_->mutex);
    shared_->bounds = client;
  }
  void focus() override {
    std::lock_guard lock(shared_->mutex);
    shared_->log.push_back("focus");
  }

 private:
  std::shared_ptr<FakeWebView::Shared> shared_;
};

}  // namespace

platform::win32::WebViewStarter FakeWebView::starter() {
  return [shared = shared, failure = start_failure](HWND parent, const std::string& script,
                                                     platform::win32::WebViewEvents events,
                                                     auto done) -> platform::Result<> {
    if (!failure) return failure;
    std::lock_guard lock(shared->mutex);
    ++shared->starts;
    shared->parent = parent;
    shared->document_script = script;
    shared->events = std::move(events);
    shared->done = std::move(done);
    return {};
  };
}

void FakeWebView::come_up() { shared->done(std::unique_ptr<platform::win32::WebViewPort>(new FakePort(shared))); }

void FakeWebView::fail(std::string message) { shared->done(platform::failure(std::move(message))); }

}  // namespace win32_test
