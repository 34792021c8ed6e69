/*
 * Plays the WebView2 controller for the program: it keeps the parent window, bounds and
 * visibility, owns one web view and tells the test what the program does with them. Calls that
 * change the view first ask whether it is still usable and answer kGone if not. Constructor and
 * destructor keep a shared list of the existing controllers, and current_controller searches it
 * for the target of a test command. Key presses go the other way, from the test through `key` to
 * the handlers the program added.
 */
#pragma once
// The controller around one web view, and the controllers made so far.
#include <algorithm>
#include <memory>
#include <vector>

#include "web_view.hpp"

namespace standin {

// Declared early because the list below holds pointers to it.
class Controller;
// The controllers made so far; the newest usable one is the one the test's
// commands go to.
inline std::vector<Controller*> controllers;

// Starts with one reference, which belongs to whoever made it. The last Release deletes the object
// and with it its entry in the list.
class Controller final : public Object<ICoreWebView2Controller> {
 public:
  Controller(HWND parent, std::shared_ptr<Browser> browser)
      : Object({&IID_ICoreWebView2Controller}), parent_(parent), view_(new WebView(std::move(browser))) {
    controllers.push_back(this);
  }
  // The list holds plain pointers without references, so a controller has to take itself out
  // before its memory goes.
  ~Controller() override { std::erase(controllers, this); }

  WebView& view() { return *view_.get(); }
  HWND parent() const { return parent_; }

  // The comma operator stores the value first and then returns S_OK; the other short getters and
  // setters work the same way.
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* value) override { return *value = visible_, S_OK; }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override {
    // Checked before anything is stored, so a refused call changes no state and sends no report.
    if (!view_->usable()) return kGone;
    visible_ = value;
    // A BOOL may hold any nonzero number; the comparison turns it into a plain JSON true or false.
    report({{"what", "visible"}, {"value", value != FALSE}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override { return *bounds = bounds_, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    if (!view_->usable()) return kGone;
    bounds_ = bounds;
    // The order is left, top, right, bottom: a view of 800 by 600 placed at 10, 20 is reported as
    // [10, 20, 810, 620].
    report({{"what", "bounds"}, {"rect", {bounds.left, bounds.top, bounds.right, bounds.bottom}}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    if (!view_->usable()) return kGone;
    report({{"what", "focus"}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
    return keys_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override {
    return keys_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override { return *parent = parent_, S_OK; }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    if (!view_->usable()) return kGone;
    report({{"what", "parent-moved"}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Sent before the view is closed. There is no check for a usable view here, so a repeated
    // Close is reported again.
    report({{"what", "close"}, {"environment", view_->browser()->id}});
    view_->close();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
    if (!view_->usable()) return kGone;
    // By COM rules the pointer handed out carries its own reference, which the caller has to
    // release.
    view_.get()->AddRef();
    *view = view_.get();
    return S_OK;
  }
  // From here to put_ParentWindow nothing is done: the test gets the method's name, the program
  // gets E_NOTIMPL, and out parameters stay untouched.
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double *) override { return unsupported("ICoreWebView2Controller::get_ZoomFactor"); }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return unsupported("ICoreWebView2Controller::put_ZoomFactor"); }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2Controller::add_ZoomFactorChanged"); }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override { return unsupported("ICoreWebView2Controller::remove_ZoomFactorChanged"); }
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override { return unsupported("ICoreWebView2Controller::SetBoundsAndZoomFactor"); }
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2Controller::add_MoveFocusRequested"); }
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override { return unsupported("ICoreWebView2Controller::remove_MoveFocusRequested"); }
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2Controller::add_GotFocus"); }
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override { return unsupported("ICoreWebView2Controller::remove_GotFocus"); }
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2Controller::add_LostFocus"); }
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override { return unsupported("ICoreWebView2Controller::remove_LostFocus"); }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override { return unsupported("ICoreWebView2Controller::put_ParentWindow"); }

  // Handlers run one after another inside raise, so the `handled` reported afterwards is what they
  // left in the shared arguments. Without handlers it is false.
  void key(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key) {
    auto* args = new AcceleratorArgs(kind, key);
    keys_.raise(static_cast<ICoreWebView2Controller*>(this),
                static_cast<ICoreWebView2AcceleratorKeyPressedEventArgs*>(args));
    report({{"what", "accelerator-key"}, {"key", key}, {"handled", args->handled()}});
    // Gives up the reference from `new`; a handler that took its own keeps the arguments alive.
    args->Release();
  }

 private:
  HWND parent_;
  ComPtr<WebView> view_;
  // All zero until the first put_Bounds.
  RECT bounds_{};
  BOOL visible_ = TRUE;
  HandlerList<ICoreWebView2AcceleratorKeyPressedEventHandler> keys_;
};

// Walks from the newest to the oldest. With A, B and C made in that order and C no longer usable,
// B is returned. The pointer carries no reference, so it is good only while the program keeps the
// controller.
inline Controller* current_controller() {
  for (auto it = controllers.rbegin(); it != controllers.rend(); ++it) {
    if ((*it)->view().usable()) return *it;
  }
  return nullptr;
}

}  // namespace standin
