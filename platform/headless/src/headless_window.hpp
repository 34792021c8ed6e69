#pragma once
#include <memory>
#include <string>
#include <vector>

#include "../../common/engine.hpp"
#include "../../common/media_permission.hpp"
#include "platform/headless.hpp"
#include "platform/window.hpp"

namespace platform::headless::detail {

class HeadlessBackend;

// A window that records what is done with it. Fields are guarded by
// hub().mutex; the navigation callbacks run on the main thread.
class HeadlessWindow final : public NativeWindow, public std::enable_shared_from_this<HeadlessWindow> {
 public:
  HeadlessWindow(std::weak_ptr<HeadlessBackend> backend, WindowConfig config);

  std::string label() const override;
  Result<> show() override;
  Result<> hide() override;
  Result<> unminimize() override;
  Result<> set_focus() override;
  Result<> eval(std::string script) override;
  Result<> navigate(std::string url) override;
  bool is_visible() const override;
  void destroy() override;

  // Queues a navigation decision on the main thread; false when the loop
  // has ended.
  bool queue_navigation(NavigationRequest url, NavigationRecord::Source source,
                        std::function<void(bool allowed)> decided = {});
  // Main thread: asks on_navigation and records the decision.
  bool decide_navigation(const NavigationRequest& url, NavigationRecord::Source source);

  // Main thread: a permission request from the window's page or a frame.
  void request_media(const MediaRequest& request, std::function<void(bool granted)> answer);

  WindowSnapshot state;
  std::vector<std::string> scripts;
  std::size_t pending_navigations = 0;

 private:
  Result<> record_call(const char* call);
  std::weak_ptr<HeadlessBackend> backend_;
  MediaPermissions media_permissions_;
};

}  // namespace platform::headless::detail
