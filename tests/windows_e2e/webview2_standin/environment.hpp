/*
 * Gives the program its controllers the way the real runtime does: the request returns at once and
 * the result comes later through a completion handler. Environment checks the request, posts the
 * rest to the channel's queue, and the posted task makes the Controller on the main thread. The
 * shared Browser ties environment, controllers and views together, so its `alive` flag ends all of
 * them at once.
 */
#pragma once
// One environment: a browser process that makes controllers.
#include <memory>
#include <vector>

#include "controller.hpp"

namespace standin {

// Holds shared ownership, so a browser listed here outlives its environments and views.
inline std::vector<std::shared_ptr<Browser>> browsers;

class Environment final : public Object<ICoreWebView2Environment> {
 public:
  explicit Environment(std::shared_ptr<Browser> browser)
      : Object({&IID_ICoreWebView2Environment}), browser_(std::move(browser)) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    // A failure found here is returned directly, and the handler is then never invoked.
    if (!browser_->alive) return kGone;
    if (!IsWindow(parent)) return E_INVALIDARG;
    // The task runs after this call has returned, so it needs its own hold on the handler.
    auto done = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::borrow(handler);
    auto browser = browser_;
    // Captures the browser and not `this`: the program may release the environment before the task
    // runs.
    post([done, parent, browser] {
      // Asked again because the browser may have failed between the request and this task.
      if (!browser->alive) {
        done->Invoke(kGone, nullptr);
        return;
      }
      auto* controller = new Controller(parent, browser);
      report({{"what", "controller"}, {"environment", browser->id}});
      done->Invoke(S_OK, controller);
      // Drops the reference from `new`. If the handler took none of its own, the controller is
      // deleted here.
      controller->Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream *, int, LPCWSTR, LPCWSTR, ICoreWebView2WebResourceResponse **) override { return unsupported("ICoreWebView2Environment::CreateWebResourceResponse"); }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR *) override { return unsupported("ICoreWebView2Environment::get_BrowserVersionString"); }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2Environment::add_NewBrowserVersionAvailable"); }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override { return unsupported("ICoreWebView2Environment::remove_NewBrowserVersionAvailable"); }

 private:
  std::shared_ptr<Browser> browser_;
};

}  // namespace standin
