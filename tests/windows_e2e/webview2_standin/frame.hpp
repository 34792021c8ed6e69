/*
 * Gives the program a COM frame object that has a name and can carry PermissionRequested handlers,
 * and the event arguments that pass it over. The path has two steps: get_Frame hands the program a
 * counted reference, on which it may subscribe, and later permission() passes one request to the
 * handlers gathered so far. The handler list is the state both steps share, so a handler added
 * after a request was raised does not hear of that one. The remaining interface methods go to
 * unsupported() and change nothing in the frame.
 */
#pragma once
// A frame of the page, as FrameCreated hands it out.
#include <string>

#include "com_object.hpp"

namespace standin {

// A frame of the page, as FrameCreated hands it out: its name and its
// permission requests.
class Frame final : public Object<ICoreWebView2Frame3> {
 public:
  // The three ids belong to one chain of interfaces, each derived from the one before, so a single
  // object can answer for all of them. An interface added to the base class needs its id here too.
  explicit Frame(std::wstring name)
      : Object({&IID_ICoreWebView2Frame, &IID_ICoreWebView2Frame2, &IID_ICoreWebView2Frame3}), name_(std::move(name)) {}
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override { return hand_out(name_, name); }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2FramePermissionRequestedEventHandler* handler,
                                                    EventRegistrationToken* token) override {
    return permissions_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) override {
    return permissions_.remove(token);
  }
  // From here to remove_WebMessageReceived the methods exist because a COM class must define every
  // pure virtual method before it can be created. Each passes its own interface and method name,
  // which is how one call is told from another.
  HRESULT STDMETHODCALLTYPE add_NameChanged(ICoreWebView2FrameNameChangedEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2Frame::add_NameChanged"); }
  HRESULT STDMETHODCALLTYPE remove_NameChanged(EventRegistrationToken) override { return unsupported("ICoreWebView2Frame::remove_NameChanged"); }
  HRESULT STDMETHODCALLTYPE AddHostObjectToScriptWithOrigins(LPCWSTR, VARIANT *, UINT32, LPCWSTR *) override { return unsupported("ICoreWebView2Frame::AddHostObjectToScriptWithOrigins"); }
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return unsupported("ICoreWebView2Frame::RemoveHostObjectFromScript"); }
  HRESULT STDMETHODCALLTYPE add_Destroyed(ICoreWebView2FrameDestroyedEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2Frame::add_Destroyed"); }
  HRESULT STDMETHODCALLTYPE remove_Destroyed(EventRegistrationToken) override { return unsupported("ICoreWebView2Frame::remove_Destroyed"); }
  HRESULT STDMETHODCALLTYPE IsDestroyed(BOOL *) override { return unsupported("ICoreWebView2Frame::IsDestroyed"); }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2FrameNavigationStartingEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2Frame2::add_NavigationStarting"); }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override { return unsupported("ICoreWebView2Frame2::remove_NavigationStarting"); }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2FrameContentLoadingEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2Frame2::add_ContentLoading"); }
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override { return unsupported("ICoreWebView2Frame2::remove_ContentLoading"); }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2FrameNavigationCompletedEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2Frame2::add_NavigationCompleted"); }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override { return unsupported("ICoreWebView2Frame2::remove_NavigationCompleted"); }
  HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(ICoreWebView2FrameDOMContentLoadedEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2Frame2::add_DOMContentLoaded"); }
  HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken) override { return unsupported("ICoreWebView2Frame2::remove_DOMContentLoaded"); }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler *) override { return unsupported("ICoreWebView2Frame2::ExecuteScript"); }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR) override { return unsupported("ICoreWebView2Frame2::PostWebMessageAsJson"); }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR) override { return unsupported("ICoreWebView2Frame2::PostWebMessageAsString"); }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2FrameWebMessageReceivedEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2Frame2::add_WebMessageReceived"); }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken) override { return unsupported("ICoreWebView2Frame2::remove_WebMessageReceived"); }

  // Frame handlers are invoked with the second version of the arguments, hence the parameter type.
  // What a handler answers stays in args, and the caller keeps its own reference to them.
  void permission(ICoreWebView2PermissionRequestedEventArgs2* args) {
    permissions_.raise(static_cast<ICoreWebView2Frame*>(this), args);
  }
  // A new frame has 0, so a count taken right after FrameCreated was raised tells whether the
  // program subscribed while it was being handed the frame.
  size_t permission_handlers() const { return permissions_.size(); }

 private:
  std::wstring name_;
  HandlerList<ICoreWebView2FramePermissionRequestedEventHandler> permissions_;
};

// Carries the frame to FrameCreated handlers; the program can ask for it more than once and gets
// the same object each time.
class FrameCreatedArgs final : public Object<ICoreWebView2FrameCreatedEventArgs> {
 public:
  explicit FrameCreatedArgs(Frame* frame) : Object({&IID_ICoreWebView2FrameCreatedEventArgs}), frame_(frame) {}
  HRESULT STDMETHODCALLTYPE get_Frame(ICoreWebView2Frame** frame) override {
    // A COM out pointer comes with a reference that the receiver must release. Without this AddRef
    // the program's Release would take away a reference held by someone else.
    frame_->AddRef();
    *frame = frame_;
    return S_OK;
  }

 private:
  // Not counted by the arguments: whoever raises the event keeps the frame alive for as long as
  // they are in use.
  Frame* frame_;
};

}  // namespace standin
