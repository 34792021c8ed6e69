#pragma once
// The arguments of the events the program subscribes to, and the deferral
// a handler takes to answer later.
#include <string>

#include <nlohmann/json.hpp>

#include "com_object.hpp"

namespace standin {

using nlohmann::json;
using platform::win32::to_wide;

// Wraps the work that is left until the handler has made up its mind. Releasing the deferral does
// not run that work; only Complete does.
class Deferral final : public Object<ICoreWebView2Deferral> {
 public:
  explicit Deferral(std::function<void()> completed)
      : Object({&IID_ICoreWebView2Deferral}), completed_(std::move(completed)) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    if (!completed_) return kGone;  // documented: only once
    // Taken out of the member before it runs, so a Complete called from inside the callback finds
    // nothing left and gets kGone.
    auto completed = std::move(completed_);
    // A moved-from std::function may still hold something, so it is emptied explicitly; the check
    // above depends on that.
    completed_ = nullptr;
    completed();
    return S_OK;
  }

 private:
  std::function<void()> completed_;
};

// One navigation about to begin. The id lets the program match it with the NavigationCompletedArgs
// that carry the same number.
class NavigationStartingArgs final : public Object<ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationStartingArgs(std::wstring uri, bool user, UINT64 id)
      : Object({&IID_ICoreWebView2NavigationStartingEventArgs}), uri_(std::move(uri)), user_(user), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return hand_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return *value = user_, S_OK; }
  // No redirects are played, so a handler sees every navigation as a first request.
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override { return *value = FALSE, S_OK; }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override {
    return unsupported("NavigationStartingEventArgs::get_RequestHeaders");
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override { return *value = cancel_, S_OK; }
  // Only sets the flag. Whoever raises the event has to ask cancelled() once the handlers are
  // done.
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override { return cancel_ = value, S_OK; }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override { return *value = id_, S_OK; }
  bool cancelled() const { return cancel_; }

 private:
  std::wstring uri_;
  BOOL user_;
  UINT64 id_;
  BOOL cancel_ = FALSE;
};

// The outcome is fixed when the object is made; handlers can read it but not change it.
class NavigationCompletedArgs final : public Object<ICoreWebView2NavigationCompletedEventArgs> {
 public:
  NavigationCompletedArgs(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, UINT64 id)
      : Object({&IID_ICoreWebView2NavigationCompletedEventArgs}), success_(success), status_(status), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override { return *value = success_, S_OK; }
  // Success and status are stored as given, and nothing here makes them agree.
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override {
    return *value = status_, S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override { return *value = id_, S_OK; }

 private:
  BOOL success_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
  UINT64 id_;
};

// A message the page posted: a string, or any other JSON value.
class WebMessageArgs final : public Object<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // The source is the address the test claims for the sender, which need not be the page the view
  // shows.
  WebMessageArgs(std::wstring source, json message)
      : Object({&IID_ICoreWebView2WebMessageReceivedEventArgs}), source_(std::move(source)), message_(std::move(message)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override { return hand_out(source_, value); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override {
    // Gives the JSON form, quotes included: the string hi comes out as "hi" with its quotes, and
    // an object as {"a":1}.
    return hand_out(to_wide(message_.dump()), value);
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
    // Numbers, objects and null are not turned into text. The caller gets a null pointer and an
    // error, and can still read the value through get_WebMessageAsJson.
    if (!message_.is_string()) {
      *value = nullptr;
      return E_INVALIDARG;
    }
    // The bare text without quotes or escapes, unlike the JSON form above.
    return hand_out(to_wide(message_.get<std::string>()), value);
  }

 private:
  std::wstring source_;
  json message_;
};

// A page's wish for a new window. The program can answer by marking it handled, by supplying a
// window, or both; the two answers are kept apart.
class NewWindowArgs final : public Object<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  NewWindowArgs(std::wstring uri, bool user)
      : Object({&IID_ICoreWebView2NewWindowRequestedEventArgs}), uri_(std::move(uri)), user_(user) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return hand_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override {
    // Keeps just the fact that a window was given, and takes no reference to it. A later call with
    // null resets it.
    new_window_ = window != nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override { return *window = nullptr, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override { return handled_ = value, S_OK; }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override { return *value = handled_, S_OK; }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return *value = user_, S_OK; }
  // Without a deferral the answer has to be given before the handler returns.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override {
    return unsupported("NewWindowRequestedEventArgs::GetDeferral");
  }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override {
    return unsupported("NewWindowRequestedEventArgs::get_WindowFeatures");
  }
  bool handled() const { return handled_; }
  bool new_window() const { return new_window_; }

 private:
  std::wstring uri_;
  BOOL user_;
  BOOL handled_ = FALSE;
  bool new_window_ = false;
};

// Tells only the kind of failure. The same kind goes to each view on a browser that has exited.
class ProcessFailedArgs final : public Object<ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
      : Object({&IID_ICoreWebView2ProcessFailedEventArgs}), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    return *kind = kind_, S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// The words used in the "permission" report. Any state other than allow or deny, including one no
// handler touched, reads as "default".
inline const char* state_name(COREWEBVIEW2_PERMISSION_STATE state) {
  switch (state) {
    case COREWEBVIEW2_PERMISSION_STATE_ALLOW: return "allow";
    case COREWEBVIEW2_PERMISSION_STATE_DENY: return "deny";
    default: return "default";
  }
}

// A permission by the name the test gives it.
inline COREWEBVIEW2_PERMISSION_KIND permission_kind(const std::string& name) {
  if (name == "microphone") return COREWEBVIEW2_PERMISSION_KIND_MICROPHONE;
  if (name == "camera") return COREWEBVIEW2_PERMISSION_KIND_CAMERA;
  if (name == "notifications") return COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS;
  if (name == "geolocation") return COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION;
  // A name not listed is not refused: the program gets a request of unknown kind, which lets a
  // test try that case too.
  return COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
}

// The page's (or a frame's) request; the answer is reported once it is
// given: when the handler returns, or when the deferral it took completes.
class PermissionArgs final : public Object<ICoreWebView2PermissionRequestedEventArgs3> {
 public:
  // Each of the three interfaces extends the one before, so a single pointer serves whichever
  // version the program asks for.
  PermissionArgs(std::wstring uri, COREWEBVIEW2_PERMISSION_KIND kind, bool user, bool from_frame)
      : Object({&IID_ICoreWebView2PermissionRequestedEventArgs, &IID_ICoreWebView2PermissionRequestedEventArgs2,
                &IID_ICoreWebView2PermissionRequestedEventArgs3}),
        uri_(std::move(uri)), kind_(kind), user_(user), from_frame_(from_frame) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return hand_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
    return *kind = kind_, S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return *value = user_, S_OK; }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* state) override { return *state = state_, S_OK; }
  // May be called until the answer is reported, so with a deferral also after the handler has
  // returned.
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override { return state_ = state, S_OK; }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    if (!deferral) return E_POINTER;
    // Stays set even after the deferral completes. If a handler takes one and completes it before
    // returning, Complete sends the report and raised() sends no second one.
    deferred_ = true;
    // The callback holds a plain `this`, and the code that raised the event may drop its reference
    // long before Complete. This one keeps the object alive until then.
    AddRef();
    *deferral = new Deferral([this] {
      // Must come before Release, which may delete the object whose fields the report reads.
      answered();
      Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override { return *value = handled_, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override { return handled_ = value, S_OK; }
  HRESULT STDMETHODCALLTYPE get_SavesInProfile(BOOL* value) override { return *value = saves_, S_OK; }
  HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL value) override { return saves_ = value, S_OK; }

  // After the handlers ran.
  void raised() {
    // With a deferral taken, the report is left to its callback.
    if (!deferred_) answered();
  }
  bool handled() const { return handled_; }

 private:
  // Reads the fields at the moment of the call, so changes made while the answer was deferred are
  // included.
  void answered() {
    report({{"what", "permission"}, {"uri", utf8(uri_.c_str())}, {"state", state_name(state_)},
            {"deferred", deferred_}, {"saves_in_profile", saves_ != FALSE}, {"from_frame", from_frame_},
            {"handled", handled_ != FALSE}});
  }
  std::wstring uri_;
  COREWEBVIEW2_PERMISSION_KIND kind_;
  BOOL user_;
  bool from_frame_;
  // What the test sees as "default" when no handler sets a state.
  COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  BOOL handled_ = FALSE;
  // TRUE from the start: a program that wants its answer not to be remembered has to say so with
  // put_SavesInProfile.
  BOOL saves_ = TRUE;
  bool deferred_ = false;
};

// One key press for the controller's handlers; Controller::key makes it, raises it and reads
// handled() afterwards.
class AcceleratorArgs final : public Object<ICoreWebView2AcceleratorKeyPressedEventArgs> {
 public:
  AcceleratorArgs(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key)
      : Object({&IID_ICoreWebView2AcceleratorKeyPressedEventArgs}), kind_(kind), key_(key) {}
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) override { return *kind = kind_, S_OK; }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override { return *key = key_, S_OK; }
  // Bits 0 to 15 of a key message's lParam are the repeat count, so 1 means a single press with no
  // other bits set.
  HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* value) override { return *value = 1, S_OK; }
  // Agrees with the lParam above: repeat count 1, scan code 0, and no extended key, Alt or earlier
  // press.
  HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* status) override {
    *status = COREWEBVIEW2_PHYSICAL_KEY_STATUS{1, 0, FALSE, FALSE, FALSE, FALSE};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override { return *value = handled_, S_OK; }
  // Handlers share this object, so the last value set is the one the test hears of.
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override { return handled_ = value, S_OK; }
  bool handled() const { return handled_; }

 private:
  COREWEBVIEW2_KEY_EVENT_KIND kind_;
  UINT key_;
  BOOL handled_ = FALSE;
};

}  // namespace standin
