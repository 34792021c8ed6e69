// The stand-in WebView2 runtime: environment, controller, web view,
// settings and the events the program subscribes to, as the WebView2
// documentation describes them, with no browser behind them. What the
// program asks of the runtime is reported to the test; what a page or the
// engine would do (a navigation, a posted message, a failed process) the
// test asks for (channel.hpp).
#include <windows.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "channel.hpp"
#include "com_object.hpp"
#include "support/wide_text.hpp"

namespace standin {
namespace {

using nlohmann::json;
using platform::win32::to_utf8;
using platform::win32::to_wide;

// Null becomes empty text, so callers can pass on whatever pointer the program gave them. A report
// therefore does not tell a null string from an empty one.
std::string utf8(LPCWSTR text) { return text ? to_utf8(text) : std::string(); }

// Looks the channel up on each call. While none is current the message is dropped, and the caller
// is not told.
void report(const json& message) {
  if (Channel* channel = Channel::current()) channel->report(message);
}

// Hands the task to the channel that is current now; with no current channel it is dropped without
// running.
void post(std::function<void()> task) {
  if (Channel* channel = Channel::current()) channel->post(std::move(task));
}

// After Close, or once its browser process is gone, a web view refuses
// every call with this, as documented.
const HRESULT kGone = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// One environment's browser process.
struct Browser {
  // Numbered from 1 when the environment is made; 0 means not numbered yet. Reports carry it so
  // that the test can tell environments apart.
  int id = 0;
  // Shared through one Browser by the environment and all its views, so clearing it once makes
  // each of them refuse. Nothing here sets it back to true: a program that wants to go on needs a
  // new environment.
  bool alive = true;
};

// Holds what is left to do for an event whose handler asked for more time, and does it when the
// program calls Complete.
class Deferral final : public Object<ICoreWebView2Deferral> {
 public:
  explicit Deferral(std::function<void()> completed)
      : Object({&IID_ICoreWebView2Deferral}), completed_(std::move(completed)) {}
  // The stored function is taken out and the member cleared before it is called. A second
  // Complete, even one made from inside the first, then finds nothing to run and gets kGone.
  HRESULT STDMETHODCALLTYPE Complete() override {
    if (!completed_) return kGone;  // documented: only once
    auto completed = std::move(completed_);
    // A moved-from std::function is left in an unspecified state, so only this assignment makes
    // the check above reliable.
    completed_ = nullptr;
    completed();
    return S_OK;
  }

 private:
  std::function<void()> completed_;
};

// Lets NavigationStarting handlers look at a navigation and cancel it; start_navigation reads the
// decision through cancelled() once they have all run.
class NavigationStartingArgs final : public Object<ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationStartingArgs(std::wstring uri, bool user, UINT64 id)
      : Object({&IID_ICoreWebView2NavigationStartingEventArgs}), uri_(std::move(uri)), user_(user), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return hand_out(uri_, uri); }
  // The comma expression stores the value first and then yields S_OK as the result. The other
  // one-line getters and setters work the same way.
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return *value = user_, S_OK; }
  // Redirects are not played out here: each navigation has one address from start to end.
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override { return *value = FALSE, S_OK; }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override {
    return unsupported("NavigationStartingEventArgs::get_RequestHeaders");
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override { return *value = cancel_, S_OK; }
  // The last handler to set this decides, as they share one arguments object: TRUE from the first
  // and FALSE from the second lets the navigation go ahead.
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override { return cancel_ = value, S_OK; }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override { return *value = id_, S_OK; }
  bool cancelled() const { return cancel_; }

 private:
  std::wstring uri_;
  BOOL user_;
  UINT64 id_;
  BOOL cancel_ = FALSE;
};

// Carries the id that the NavigationStarting arguments had, so that the program can match an end
// to its start even when several navigations overlap.
class NavigationCompletedArgs final : public Object<ICoreWebView2NavigationCompletedEventArgs> {
 public:
  NavigationCompletedArgs(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, UINT64 id)
      : Object({&IID_ICoreWebView2NavigationCompletedEventArgs}), success_(success), status_(status), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override { return *value = success_, S_OK; }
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
  WebMessageArgs(std::wstring source, json message)
      : Object({&IID_ICoreWebView2WebMessageReceivedEventArgs}), source_(std::move(source)), message_(std::move(message)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override { return hand_out(source_, value); }
  // Gives the message as JSON text, so a string keeps its quotes: the message "hi" comes back as
  // four characters here, quotes included, but as the two characters hi from
  // TryGetWebMessageAsString.
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override {
    return hand_out(to_wide(message_.dump()), value);
  }
  // Answers for JSON strings alone. For an object, a number or null the out pointer is cleared and
  // E_INVALIDARG returned, which tells the program to take the JSON form instead.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
    if (!message_.is_string()) {
      *value = nullptr;
      return E_INVALIDARG;
    }
    return hand_out(to_wide(message_.get<std::string>()), value);
  }

 private:
  std::wstring source_;
  json message_;
};

// Collects what the program decides about a window the page wants to open; WebView::new_window
// reports the decision after the handlers ran.
class NewWindowArgs final : public Object<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  NewWindowArgs(std::wstring uri, bool user)
      : Object({&IID_ICoreWebView2NewWindowRequestedEventArgs}), uri_(std::move(uri)), user_(user) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return hand_out(uri_, uri); }
  // Remembers whether a window was given, not which one, and takes no reference to it. A later put
  // with null undoes an earlier one, and get_NewWindow answers null in either case.
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override {
    new_window_ = window != nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override { return *window = nullptr, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override { return handled_ = value, S_OK; }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override { return *value = handled_, S_OK; }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return *value = user_, S_OK; }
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

// Implements the first version of the arguments, so the kind of failure is what a handler can
// learn: no exit code and no reason.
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

// The names the test reads in permission reports. Any value other than allow and deny comes out as
// "default", the state a request starts with.
const char* state_name(COREWEBVIEW2_PERMISSION_STATE state) {
  switch (state) {
    case COREWEBVIEW2_PERMISSION_STATE_ALLOW: return "allow";
    case COREWEBVIEW2_PERMISSION_STATE_DENY: return "deny";
    default: return "default";
  }
}

// The page's (or a frame's) request; the answer is reported once it is
// given: when the handler returns, or when the deferral it took completes.
class PermissionArgs final : public Object<ICoreWebView2PermissionRequestedEventArgs3> {
 public:
  // All three versions of the interface are announced because the two kinds of handler differ: the
  // web view's are given the first version, a frame's the second, and the third adds
  // SavesInProfile.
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
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override { return state_ = state, S_OK; }
  // Moves the report from the end of the event to the moment the program calls Complete. Until
  // then the request stays unanswered as far as the test can see.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    if (!deferral) return E_POINTER;
    // Stays set even if Complete comes while the handler is still running, so raised() does not
    // report the same answer a second time.
    deferred_ = true;
    // The code that raised the event gives up its reference as soon as the handlers return. This
    // one keeps the arguments alive until Complete, since the deferral holds a bare pointer to
    // them.
    AddRef();
    *deferral = new Deferral([this] {
      // The report has to come before the Release, which may be the last one and destroy the
      // object whose fields are being reported.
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
    // Without a deferral the answer is final once the handlers are done, and is reported now;
    // otherwise the deferral's function does it.
    if (!deferred_) answered();
  }
  bool handled() const { return handled_; }

 private:
  // Reads the fields at the moment of the answer. If a handler takes a deferral, returns, and the
  // program later sets ALLOW and completes, the report says state "allow" and deferred true, not
  // the "default" that stood when the handler returned.
  void answered() {
    report({{"what", "permission"}, {"uri", utf8(uri_.c_str())}, {"state", state_name(state_)},
            {"deferred", deferred_}, {"saves_in_profile", saves_ != FALSE}, {"from_frame", from_frame_},
            {"handled", handled_ != FALSE}});
  }
  std::wstring uri_;
  COREWEBVIEW2_PERMISSION_KIND kind_;
  BOOL user_;
  bool from_frame_;
  // What the test sees when no handler sets a state, which is also the case when there is no
  // handler at all.
  COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  BOOL handled_ = FALSE;
  // Starts as TRUE, as in the interface's documentation, so a program that does not want its
  // answer remembered has to say so; the report shows whether it did.
  BOOL saves_ = TRUE;
  bool deferred_ = false;
};

// A frame of the page, as FrameCreated hands it out: its name and its
// permission requests.
class Frame final : public Object<ICoreWebView2Frame3> {
 public:
  // One object answers for three interface versions because each derives from the one before. All
  // three ids are needed, as the program may ask for the version that added permission requests or
  // for an older one.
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
  // Down to remove_WebMessageReceived the methods report their name and return E_NOTIMPL. When the
  // program starts to use one of them, that report is how the test shows which one needs writing.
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

  // Called by WebView::frame_permission before the view's own handlers. The sender is the frame,
  // cast to the first interface version because that is the type its handlers are invoked with.
  void permission(ICoreWebView2PermissionRequestedEventArgs2* args) {
    permissions_.raise(static_cast<ICoreWebView2Frame*>(this), args);
  }
  // Read by WebView::frame_created after the program was handed the frame.
  size_t permission_handlers() const { return permissions_.size(); }

 private:
  std::wstring name_;
  HandlerList<ICoreWebView2FramePermissionRequestedEventHandler> permissions_;
};

// Lives for one FrameCreated event: made by WebView::frame_created, passed to each handler, then
// released.
class FrameCreatedArgs final : public Object<ICoreWebView2FrameCreatedEventArgs> {
 public:
  explicit FrameCreatedArgs(Frame* frame) : Object({&IID_ICoreWebView2FrameCreatedEventArgs}), frame_(frame) {}
  HRESULT STDMETHODCALLTYPE get_Frame(ICoreWebView2Frame** frame) override {
    // The program receives a reference of its own and can keep the frame after the event,
    // independently of the view's list.
    frame_->AddRef();
    *frame = frame_;
    return S_OK;
  }

 private:
  // Borrowed from the view's frames_, which takes the frame in before these arguments are made.
  Frame* frame_;
};

// One key event for the program to claim through put_Handled. Controller::key reports afterwards
// whether it did, which shows whether a shortcut reached the program.
class AcceleratorArgs final : public Object<ICoreWebView2AcceleratorKeyPressedEventArgs> {
 public:
  AcceleratorArgs(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key)
      : Object({&IID_ICoreWebView2AcceleratorKeyPressedEventArgs}), kind_(kind), key_(key) {}
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) override { return *kind = kind_, S_OK; }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override { return *key = key_, S_OK; }
  // The low word of a key message's lParam is the repeat count, so 1 stands for a single press.
  // The same count of 1 opens the structure that get_PhysicalKeyStatus fills in.
  HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* value) override { return *value = 1, S_OK; }
  HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* status) override {
    *status = COREWEBVIEW2_PHYSICAL_KEY_STATUS{1, 0, FALSE, FALSE, FALSE, FALSE};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override { return *value = handled_, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override { return handled_ = value, S_OK; }
  bool handled() const { return handled_; }

 private:
  COREWEBVIEW2_KEY_EVENT_KIND kind_;
  UINT key_;
  BOOL handled_ = FALSE;
};

// The switches the program may set on a view. Writes are stored and reported, reads are answered
// from what was stored, and nothing else in the view acts on them.
class Settings final : public Object<ICoreWebView2Settings> {
 public:
  Settings() : Object({&IID_ICoreWebView2Settings}) {}

// Defines a getter and setter for one switch, with its name as both map key and reported name.
// Before any put the getter finds no entry and gives the initial value; after
// put_IsScriptEnabled(FALSE) it gives FALSE. Setting a switch to its default is reported as well,
// so the test can tell "set to TRUE" from "left alone". Neither method looks at the view's state,
// so both still answer after Close.
#define NUVRA_STANDIN_SETTING(name, initial)                                                  \
  HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override {                                \
    auto found = values_.find(#name);                                                         \
    *value = found == values_.end() ? (initial) : found->second;                              \
    return S_OK;                                                                              \
  }                                                                                           \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {                                 \
    values_[#name] = value;                                                                   \
    report({{"what", "setting"}, {"name", #name}, {"value", value != FALSE}});               \
    return S_OK;                                                                              \
  }
  // The documented defaults.
  NUVRA_STANDIN_SETTING(IsScriptEnabled, TRUE)
  NUVRA_STANDIN_SETTING(IsWebMessageEnabled, TRUE)
  NUVRA_STANDIN_SETTING(AreDefaultScriptDialogsEnabled, TRUE)
  NUVRA_STANDIN_SETTING(IsStatusBarEnabled, TRUE)
  NUVRA_STANDIN_SETTING(AreDevToolsEnabled, TRUE)
  NUVRA_STANDIN_SETTING(AreDefaultContextMenusEnabled, TRUE)
  NUVRA_STANDIN_SETTING(AreHostObjectsAllowed, TRUE)
  NUVRA_STANDIN_SETTING(IsZoomControlEnabled, TRUE)
  NUVRA_STANDIN_SETTING(IsBuiltInErrorPageEnabled, TRUE)
#undef NUVRA_STANDIN_SETTING

 private:
  // Holds the switches that were set at least once; a missing name means the default still
  // applies.
  std::map<std::string, BOOL> values_;
};

// Turns the test's word for a permission into the runtime's value. A word not listed here does not
// stop the command: the request is raised with the unknown kind, which also lets the test try how
// the program treats one.
COREWEBVIEW2_PERMISSION_KIND permission_kind(const std::string& name) {
  if (name == "microphone") return COREWEBVIEW2_PERMISSION_KIND_MICROPHONE;
  if (name == "camera") return COREWEBVIEW2_PERMISSION_KIND_CAMERA;
  if (name == "notifications") return COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS;
  if (name == "geolocation") return COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION;
  return COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
}

// Unlike permission_kind, a word not listed gives no value, and run_command refuses the command
// without raising anything.
std::optional<COREWEBVIEW2_PROCESS_FAILED_KIND> failure_kind(const std::string& name) {
  if (name == "browser") return COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
  if (name == "renderer") return COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
  if (name == "unresponsive") return COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
  if (name == "frame-renderer") return COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED;
  if (name == "gpu") return COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED;
  return std::nullopt;
}

// As a runtime that has frame events (ICoreWebView2_4) but none of the
// later interfaces: the program asks for ICoreWebView2_27 and goes without.
class WebView final : public Object<ICoreWebView2_4> {
 public:
  // The ids listed are what the program can get from the view by asking. Leaving out the later
  // versions is what makes it take its path for an older runtime.
  explicit WebView(std::shared_ptr<Browser> browser)
      : Object({&IID_ICoreWebView2, &IID_ICoreWebView2_2, &IID_ICoreWebView2_3, &IID_ICoreWebView2_4}),
        browser_(std::move(browser)) {}

  // Two separate ends: closed_ concerns this view alone, while a browser that is gone ends each
  // view of its environment. Calls check it on entry, and later() checks it again before a queued
  // task runs.
  bool usable() const { return browser_->alive && !closed_; }
  // Sets a mark and frees nothing: handlers, settings and frames stay until the last reference to
  // the view goes. There is no way back to an open view.
  void close() { closed_ = true; }
  const std::shared_ptr<Browser>& browser() const { return browser_; }

  // Each call hands out the same object with one more reference, so a switch set through one
  // pointer is seen through all. Settings the program already holds go on working after Close.
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    if (!usable()) return kGone;
    settings_.get()->AddRef();
    *settings = settings_.get();
    return S_OK;
  }
  // The address of the last navigation that complete() ended, not of one still loading. It can be
  // read after Close too, since usable() is not asked.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return hand_out(source_, uri); }

  // Returns before anything has started: NavigationStarting comes from a queued task. The test
  // therefore sees "navigate" first and "navigation-starting" after it.
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (!usable()) return kGone;
    if (!uri) return E_INVALIDARG;
    // The string belongs to the caller and need not outlive the call, so the queued task works on
    // a copy.
    std::wstring target = uri;
    report({{"what", "navigate"}, {"url", utf8(uri)}});
    later([this, target] { start_navigation(target, false); });
    return S_OK;
  }
  // The HTML goes to the test and is not kept. What follows is an ordinary navigation to
  // about:blank, with the same events and the same wait for "complete".
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
    if (!usable()) return kGone;
    report({{"what", "navigate-to-string"}, {"html", utf8(html)}});
    later([this] { start_navigation(L"about:blank", false); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    if (!usable()) return kGone;
    report({{"what", "reload"}, {"url", utf8(source_.c_str())}});
    // The address is read when the task runs, not now. If a navigation completes in between, the
    // new address is loaded although the report above names the old one.
    later([this] { start_navigation(source_, false); });
    return S_OK;
  }

  // The add and remove methods from here on only pass to the list for their event. They do not ask
  // usable(), so the program can still take its handlers off after Close.
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return starting_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override {
    return starting_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                    EventRegistrationToken* token) override {
    return completed_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override {
    return completed_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                    EventRegistrationToken* token) override {
    return permissions_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) override {
    return permissions_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override {
    return failures_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override {
    return failures_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return messages_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override {
    return messages_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return new_windows_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override {
    return new_windows_.remove(token);
  }

  HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* handler,
                                             EventRegistrationToken* token) override {
    return frames_created_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken token) override {
    return frames_created_.remove(token);
  }
  // Announcing ICoreWebView2_4 for its frame events brings in everything versions 2 to 4 added.
  // Down to remove_DownloadStarting these are reported by name and refused.
  HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(ICoreWebView2WebResourceResponseReceivedEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2_2::add_WebResourceResponseReceived"); }
  HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived(EventRegistrationToken) override { return unsupported("ICoreWebView2_2::remove_WebResourceResponseReceived"); }
  HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest *) override { return unsupported("ICoreWebView2_2::NavigateWithWebResourceRequest"); }
  HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(ICoreWebView2DOMContentLoadedEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2_2::add_DOMContentLoaded"); }
  HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken) override { return unsupported("ICoreWebView2_2::remove_DOMContentLoaded"); }
  HRESULT STDMETHODCALLTYPE get_CookieManager(ICoreWebView2CookieManager **) override { return unsupported("ICoreWebView2_2::get_CookieManager"); }
  HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment **) override { return unsupported("ICoreWebView2_2::get_Environment"); }
  HRESULT STDMETHODCALLTYPE TrySuspend(ICoreWebView2TrySuspendCompletedHandler *) override { return unsupported("ICoreWebView2_3::TrySuspend"); }
  HRESULT STDMETHODCALLTYPE Resume() override { return unsupported("ICoreWebView2_3::Resume"); }
  HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL *) override { return unsupported("ICoreWebView2_3::get_IsSuspended"); }
  HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR, LPCWSTR, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND) override { return unsupported("ICoreWebView2_3::SetVirtualHostNameToFolderMapping"); }
  HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR) override { return unsupported("ICoreWebView2_3::ClearVirtualHostNameToFolderMapping"); }
  HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2_4::add_DownloadStarting"); }
  HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken) override { return unsupported("ICoreWebView2_4::remove_DownloadStarting"); }

  // Keeps the script and answers later with an id, as the runtime does. Scripts are not run;
  // complete() reports how many there are when a document is created, so the test can check that
  // they were in place in time.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    if (!usable()) return kGone;
    // A null script is kept as an empty one and counted like any other.
    document_scripts_.push_back(script ? script : L"");
    report({{"what", "document-script"}, {"script", utf8(script)}});
    // The count after adding serves as id: the first script gets "1", the second "2". Nothing is
    // removed from the list, so an id is not given out twice.
    const std::wstring id = std::to_wstring(document_scripts_.size());
    auto done = ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::borrow(handler);
    later([done, id] {
      // The handler is optional: the program may pass null when it does not need the id.
      if (done) done->Invoke(S_OK, id.c_str());
    });
    return S_OK;
  }
  // The script's text is reported but not run, so the result is the JSON text null each time. A
  // handler is called from a queued task, never before this method has returned.
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    if (!usable()) return kGone;
    report({{"what", "execute-script"}, {"script", utf8(script)}});
    auto done = ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>::borrow(handler);
    later([done] {
      if (done) done->Invoke(S_OK, L"null");
    });
    return S_OK;
  }
  // The message goes to the test as the text the program passed, without being parsed. The key
  // "json" here and "text" in PostWebMessageAsString show which of the two calls was made.
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR message) override {
    if (!usable()) return kGone;
    report({{"what", "post-web-message"}, {"json", utf8(message)}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) override {
    if (!usable()) return kGone;
    report({{"what", "post-web-message"}, {"text", utf8(message)}});
    return S_OK;
  }

  // Down to remove_WindowCloseRequested: parts of the first interface version, defined so that the
  // class can be created and answered with E_NOTIMPL after a report.
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2::add_ContentLoading"); }
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override { return unsupported("ICoreWebView2::remove_ContentLoading"); }
  HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2::add_SourceChanged"); }
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken) override { return unsupported("ICoreWebView2::remove_SourceChanged"); }
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2::add_HistoryChanged"); }
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) override { return unsupported("ICoreWebView2::remove_HistoryChanged"); }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2::add_FrameNavigationStarting"); }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken) override { return unsupported("ICoreWebView2::remove_FrameNavigationStarting"); }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2::add_FrameNavigationCompleted"); }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken) override { return unsupported("ICoreWebView2::remove_FrameNavigationCompleted"); }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2::add_ScriptDialogOpening"); }
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override { return unsupported("ICoreWebView2::remove_ScriptDialogOpening"); }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override { return unsupported("ICoreWebView2::RemoveScriptToExecuteOnDocumentCreated"); }
  HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream *, ICoreWebView2CapturePreviewCompletedHandler *) override { return unsupported("ICoreWebView2::CapturePreview"); }
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler *) override { return unsupported("ICoreWebView2::CallDevToolsProtocolMethod"); }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32 *) override { return unsupported("ICoreWebView2::get_BrowserProcessId"); }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL *) override { return unsupported("ICoreWebView2::get_CanGoBack"); }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL *) override { return unsupported("ICoreWebView2::get_CanGoForward"); }
  HRESULT STDMETHODCALLTYPE GoBack() override { return unsupported("ICoreWebView2::GoBack"); }
  HRESULT STDMETHODCALLTYPE GoForward() override { return unsupported("ICoreWebView2::GoForward"); }
  HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver **) override { return unsupported("ICoreWebView2::GetDevToolsProtocolEventReceiver"); }
  HRESULT STDMETHODCALLTYPE Stop() override { return unsupported("ICoreWebView2::Stop"); }
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2::add_DocumentTitleChanged"); }
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken) override { return unsupported("ICoreWebView2::remove_DocumentTitleChanged"); }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR *) override { return unsupported("ICoreWebView2::get_DocumentTitle"); }
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT *) override { return unsupported("ICoreWebView2::AddHostObjectToScript"); }
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return unsupported("ICoreWebView2::RemoveHostObjectFromScript"); }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return unsupported("ICoreWebView2::OpenDevToolsWindow"); }
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(ICoreWebView2ContainsFullScreenElementChangedEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2::add_ContainsFullScreenElementChanged"); }
  HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken) override { return unsupported("ICoreWebView2::remove_ContainsFullScreenElementChanged"); }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL *) override { return unsupported("ICoreWebView2::get_ContainsFullScreenElement"); }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2::add_WebResourceRequested"); }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken) override { return unsupported("ICoreWebView2::remove_WebResourceRequested"); }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(const LPCWSTR, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override { return unsupported("ICoreWebView2::AddWebResourceRequestedFilter"); }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(const LPCWSTR, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override { return unsupported("ICoreWebView2::RemoveWebResourceRequestedFilter"); }
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler *, EventRegistrationToken *) override { return unsupported("ICoreWebView2::add_WindowCloseRequested"); }
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken) override { return unsupported("ICoreWebView2::remove_WindowCloseRequested"); }

  // What a page or the engine does, as the test asks.

  // A top-level navigation the page starts itself (a link, a script).
  void page_navigates(const std::wstring& url, bool user) { start_navigation(url, user); }

  // The pending navigation ends: its document is created (the document
  // scripts run) and it is reported complete, or it failed.
  void complete(bool success, int status) {
    // Nothing is loading if the last navigation was cancelled, already completed, or lost with its
    // renderer. The test gets a report instead of waiting for one that would not come.
    if (!pending_) {
      report({{"what", "nothing-to-complete"}});
      return;
    }
    const auto navigation = *pending_;
    // Cleared before the handlers run, so that during NavigationCompleted the view already counts
    // as idle.
    pending_.reset();
    // The address changes on failure too, so a Reload after a failed load tries the failed address
    // again.
    source_ = navigation.url;
    if (success) {
      // Comes before NavigationCompleted is raised, in the order a real page goes through, and is
      // left out on failure, when no document was created.
      report({{"what", "document"}, {"url", utf8(source_.c_str())}, {"scripts", document_scripts_.size()}});
    }
    // The status in the command counts only for a failure; a success carries UNKNOWN whatever the
    // command says. The arguments start with one reference, given up after the raise, so a handler
    // that wants to keep them needs its own.
    auto* args = new NavigationCompletedArgs(success, success ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN
                                                             : static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(status),
                                             navigation.id);
    completed_.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2NavigationCompletedEventArgs*>(args));
    args->Release();
    // Sent after the handlers returned. Whatever they asked of the view, such as a new Navigate,
    // is reported before this line, so the test can take it as the end of the event.
    report({{"what", "navigation-completed"}, {"url", utf8(source_.c_str())}, {"success", success}});
  }

  // Delivers one message to the handlers. It is raised whatever IsWebMessageEnabled was set to,
  // and with no handlers as well, when the report says 0.
  void message(const std::wstring& source, const json& message) {
    auto* args = new WebMessageArgs(source, message);
    messages_.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args));
    args->Release();
    report({{"what", "message-delivered"}, {"handlers", messages_.size()}});
  }

  // Only asks and reports: no second view is made here, whatever the program answers.
  void new_window(const std::wstring& url, bool user) {
    auto* args = new NewWindowArgs(url, user);
    new_windows_.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2NewWindowRequestedEventArgs*>(args));
    // Has to stand before the Release, since the answers are read from the arguments and these may
    // be destroyed by it.
    report({{"what", "new-window"}, {"url", utf8(url.c_str())}, {"handled", args->handled()},
            {"new_window", args->new_window()}});
    args->Release();
  }

  // A request from the page itself, hence from_frame false. The report comes from raised() or, if
  // a handler took a deferral, from its Complete.
  void permission(const std::wstring& uri, const std::string& kind, bool user) {
    auto* args = new PermissionArgs(uri, permission_kind(kind), user, false);
    permissions_.raise(static_cast<ICoreWebView2*>(this),
                       static_cast<ICoreWebView2PermissionRequestedEventArgs*>(args));
    args->raised();
    args->Release();
  }

  // The page gets a frame; reports its number.
  void frame_created(const std::wstring& name) {
    // Stored before the event is raised, because the arguments only borrow the frame and the list
    // has to keep it alive.
    frames_.emplace_back(new Frame(name));
    auto* args = new FrameCreatedArgs(frames_.back().get());
    frames_created_.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2FrameCreatedEventArgs*>(args));
    args->Release();
    // The number is the index in frames_: the first frame is 0, the second 1, and frame_permission
    // expects the same number. Handlers are counted after the event, so those the program added
    // inside FrameCreated are included.
    report({{"what", "frame-created"}, {"frame", frames_.size() - 1},
            {"permission_handlers", frames_.back()->permission_handlers()}});
  }

  // A frame's request goes to the frame's handlers first, and on to the web
  // view's unless one of them handled it (as documented).
  void frame_permission(size_t frame, const std::wstring& uri, const std::string& kind, bool user) {
    // Covers the empty list too: with no frames even number 0 is refused, and no event is raised.
    if (frame >= frames_.size()) {
      report({{"what", "refused"}, {"why", "no such frame"}});
      return;
    }
    // One arguments object serves both rounds, so the view's handlers see the state a frame
    // handler already set and may change it.
    auto* args = new PermissionArgs(uri, permission_kind(kind), user, true);
    frames_[frame]->permission(args);
    // Setting a state is not enough to stop here. A frame handler that says DENY without
    // put_Handled(TRUE) still sends the request on to the view's handlers, and the last state set
    // is the one reported.
    if (!args->handled()) {
      permissions_.raise(static_cast<ICoreWebView2*>(this),
                         static_cast<ICoreWebView2PermissionRequestedEventArgs*>(args));
    }
    // Called once, after both rounds, so that a request that passed through frame and view gives a
    // single report.
    args->raised();
    args->Release();
  }

  // Does not ask usable(): when the browser process goes, run_command marks it dead first and then
  // calls this, and the program still has to hear of it. After a renderer exit pending_ is empty,
  // so a "complete" that follows reports nothing-to-complete.
  void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    // A renderer that is gone takes its page along; the view stays.
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) pending_.reset();
    auto* args = new ProcessFailedArgs(kind);
    failures_.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2ProcessFailedEventArgs*>(args));
    args->Release();
  }

 private:
  // A navigation that has started and not ended; the id ties its NavigationCompleted to its
  // NavigationStarting.
  struct Navigation {
    UINT64 id;
    std::wstring url;
  };

  // Later on the main thread, and only while this view lives.
  void later(std::function<void()> task) {
    // The task holds a bare pointer to the view, and the program may let the view go before it
    // runs; the Release after the task balances this.
    AddRef();
    post([this, task = std::move(task)] {
      // Checked when the task runs, as the view may have been closed since the call. A script or
      // navigation asked for just before Close has returned S_OK, yet its task is skipped and its
      // completion handler is not called.
      if (usable()) task();
      Release();
    });
  }

  // Common start for navigations by the program and by the page. Say 1 is loading A and 2 to B
  // starts: if 2 goes ahead, pending_ becomes 2 and 1 ends as cancelled; if a handler cancels 2,
  // then 2 ends as cancelled and 1 goes on loading. Either way pending_ holds at most one
  // navigation.
  void start_navigation(const std::wstring& url, bool user) {
    if (!usable()) return;
    // The first navigation is 1. A cancelled one uses up its number too, so ids differ for all
    // navigations of a view.
    const UINT64 id = ++last_navigation_;
    auto* args = new NavigationStartingArgs(url, user, id);
    starting_.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2NavigationStartingEventArgs*>(args));
    // Copied out before the Release, which may destroy the arguments.
    const bool cancelled = args->cancelled();
    args->Release();
    report({{"what", "navigation-starting"}, {"url", utf8(url.c_str())}, {"user", user}, {"cancelled", cancelled}});
    // A navigation that goes ahead replaces the one still loading; either
    // that one or a cancelled one ends as "operation cancelled".
    std::optional<Navigation> dropped;
    if (cancelled) {
      dropped = Navigation{id, url};
    } else {
      // Puts the new navigation in and returns the old one in one step; the result is empty when
      // nothing was loading, and then there is nothing to end.
      dropped = std::exchange(pending_, Navigation{id, url});
    }
    if (!dropped) return;
    // Only the handlers hear of the dropped navigation; the test gets no "navigation-completed"
    // for it, and source_ does not change.
    auto* done = new NavigationCompletedArgs(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, dropped->id);
    completed_.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2NavigationCompletedEventArgs*>(done));
    done->Release();
  }

  // Shared with the environment, so the view sees the process end without being told, and Browser
  // outlives an environment the program has released.
  std::shared_ptr<Browser> browser_;
  bool closed_ = false;
  ComPtr<Settings> settings_{new Settings()};
  // Only its size is used after a script is added: for the next id and in the "document" report.
  std::vector<std::wstring> document_scripts_;
  std::wstring source_ = L"about:blank";
  // Empty while nothing is loading; filled by start_navigation, emptied by complete() or a
  // renderer exit.
  std::optional<Navigation> pending_;
  UINT64 last_navigation_ = 0;
  HandlerList<ICoreWebView2NavigationStartingEventHandler> starting_;
  HandlerList<ICoreWebView2NavigationCompletedEventHandler> completed_;
  HandlerList<ICoreWebView2WebMessageReceivedEventHandler> messages_;
  HandlerList<ICoreWebView2NewWindowRequestedEventHandler> new_windows_;
  HandlerList<ICoreWebView2PermissionRequestedEventHandler> permissions_;
  HandlerList<ICoreWebView2ProcessFailedEventHandler> failures_;
  HandlerList<ICoreWebView2FrameCreatedEventHandler> frames_created_;
  // Grows only. Removing an entry would shift the numbers the test was given for later frames.
  std::vector<ComPtr<Frame>> frames_;
};

class Controller;
// The controllers made so far; the newest usable one is the one the test's
// commands go to.
std::vector<Controller*> controllers;

// Ties a window to one view and takes the calls that concern its place on the screen. It shares
// the view's end: most calls here ask view_->usable() first, so they fail after Close or once the
// browser is gone.
class Controller final : public Object<ICoreWebView2Controller> {
 public:
  Controller(HWND parent, std::shared_ptr<Browser> browser)
      : Object({&IID_ICoreWebView2Controller}), parent_(parent), view_(new WebView(std::move(browser))) {
    // The list holds a bare pointer and no reference, so it does not keep a controller alive that
    // the program has let go.
    controllers.push_back(this);
  }
  // Must match the entry made in the constructor, or current_controller() would read a destroyed
  // object.
  ~Controller() override { std::erase(controllers, this); }

  WebView& view() { return *view_.get(); }
  HWND parent() const { return parent_; }

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* value) override { return *value = visible_, S_OK; }
  // A refused call changes nothing: the value is stored and reported only while the view works, so
  // after Close the getter still gives the last accepted one.
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override {
    if (!view_->usable()) return kGone;
    visible_ = value;
    report({{"what", "visible"}, {"value", value != FALSE}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override { return *bounds = bounds_, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    if (!view_->usable()) return kGone;
    bounds_ = bounds;
    // The four numbers form a JSON array in the order left, top, right, bottom, while the outer
    // braces form an object, since each of their entries is a pair that starts with a string.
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
  // Reported each time it is called, also on a view that is already closed or whose browser is
  // gone, so the test can see that the program cleans up after a failure. The controller stays
  // listed until it is destroyed, but no longer gets commands.
  HRESULT STDMETHODCALLTYPE Close() override {
    report({{"what", "close"}, {"environment", view_->browser()->id}});
    view_->close();
    return S_OK;
  }
  // Refused after Close, unlike a view pointer the program got earlier, which remains valid and
  // answers its calls with kGone. The AddRef gives the caller its own reference.
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
    if (!view_->usable()) return kGone;
    view_.get()->AddRef();
    *view = view_.get();
    return S_OK;
  }
  // Down to put_ParentWindow: not played out, so zoom, focus events and a change of parent are
  // reported as unsupported. The parent given at creation therefore stays the parent.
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

  // Accelerator keys are an event of the controller, not of the view, so the sender is the
  // controller. The report is made before the Release because it reads handled() from the
  // arguments.
  void key(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key) {
    auto* args = new AcceleratorArgs(kind, key);
    keys_.raise(static_cast<ICoreWebView2Controller*>(this),
                static_cast<ICoreWebView2AcceleratorKeyPressedEventArgs*>(args));
    report({{"what", "accelerator-key"}, {"key", key}, {"handled", args->handled()}});
    args->Release();
  }

 private:
  HWND parent_;
  ComPtr<WebView> view_;
  // All zero until the program sets bounds, so a view that was never placed has no size.
  RECT bounds_{};
  BOOL visible_ = TRUE;
  HandlerList<ICoreWebView2AcceleratorKeyPressedEventHandler> keys_;
};

// Searches from the back, where new controllers are added. With three controllers of which the
// third is closed, the second gets the commands; null means that no view is left to work with.
Controller* current_controller() {
  for (auto it = controllers.rbegin(); it != controllers.rend(); ++it) {
    if ((*it)->view().usable()) return *it;
  }
  return nullptr;
}

// Keeps every Browser made, including those that are gone. Its size gives the next id, so removing
// an entry would let a number be used again.
std::vector<std::shared_ptr<Browser>> browsers;

// Makes controllers for one browser process. It stays with that process: once it is gone, each
// request for a controller is refused.
class Environment final : public Object<ICoreWebView2Environment> {
 public:
  explicit Environment(std::shared_ptr<Browser> browser)
      : Object({&IID_ICoreWebView2Environment}), browser_(std::move(browser)) {}

  // Checks what it can at once and leaves the rest to a queued task, so the program gets S_OK
  // first and the controller later through its handler.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (!browser_->alive) return kGone;
    if (!IsWindow(parent)) return E_INVALIDARG;
    auto done = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::borrow(handler);
    // Copied so that the task needs only the browser, not the environment, which the program may
    // have released by then.
    auto browser = browser_;
    post([done, parent, browser] {
      // The process can fail between the call and the task. The program was already told S_OK, so
      // the failure has to reach it through the handler, with no controller.
      if (!browser->alive) {
        done->Invoke(kGone, nullptr);
        return;
      }
      auto* controller = new Controller(parent, browser);
      // Sent before the handler runs, so the test sees the new controller ahead of the bounds,
      // settings and navigation the program sets up in that handler.
      report({{"what", "controller"}, {"environment", browser->id}});
      done->Invoke(S_OK, controller);
      // Gives up the reference from creation. A handler that did not take one of its own loses the
      // controller here, and the destructor removes it from the list.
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

// Reads an optional text from a command: a missing key or a value of another type gives empty
// text. json::value would throw on a wrong type instead.
std::wstring wide(const json& command, const char* name) {
  auto found = command.find(name);
  return found != command.end() && found->is_string() ? to_wide(found->get<std::string>()) : std::wstring();
}

// True only for a JSON true. A missing key, the number 1 and the text "true" all count as false.
bool flag(const json& command, const char* name) {
  auto found = command.find(name);
  return found != command.end() && found->is_boolean() && found->get<bool>();
}

// Reports the top-level window, not the parent itself, because the program may have put the view
// into a child window, and title, minimised state and foreground belong to the outer one.
void window_state(HWND parent) {
  HWND top = GetAncestor(parent, GA_ROOT);
  // Zeroed, so a window without a title gives empty text. A longer title is cut to 255 characters
  // plus the end mark.
  wchar_t title[256] = {};
  GetWindowTextW(top, title, 256);
  RECT client{};
  GetClientRect(top, &client);
  report({{"what", "window"}, {"visible", IsWindowVisible(top) != FALSE}, {"iconic", IsIconic(top) != FALSE},
          {"foreground", GetForegroundWindow() == top}, {"title", to_utf8(title)},
          {"client", {client.left, client.top, client.right, client.bottom}}});
}

// A command of the test, on the main thread.
void run_command(const json& command) {
  // A command without "do" becomes empty text, matches no name below and is refused at the end, so
  // the test gets an answer instead of silence.
  const std::string what = command.value("do", "");
  Controller* controller = current_controller();
  if (what == "process-failed") {
    auto kind = failure_kind(command.value("kind", ""));
    // Handled ahead of the general check for a view below, so a missing view and an unknown kind
    // give the same refusal, with the whole command in it.
    if (!kind || !controller) {
      report({{"what", "refused"}, {"command", command}});
      return;
    }
    // Any failure but the browser's concerns the current view alone, and that view remains usable:
    // the program can call Reload from its handler.
    if (*kind != COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
      controller->view().process_failed(*kind);
      report({{"what", "process-failed-raised"}});
      return;
    }
    // Every view of the environment hears of it, and none works any more.
    auto browser = controller->view().browser();
    // Set before the event is raised, so a handler that calls the view gets kGone as after a real
    // exit. Tasks still queued for these views are skipped too.
    browser->alive = false;
    auto all = controllers;
    for (Controller* each : all) {
      if (each->view().browser() == browser) each->view().process_failed(*kind);
    }
    report({{"what", "process-failed-raised"}});
    return;
  }
  if (!controller) {
    report({{"what", "refused"}, {"command", command}, {"why", "no web view"}});
    return;
  }
  WebView& view = controller->view();
  if (what == "page-navigates") {
    view.page_navigates(wide(command, "url"), flag(command, "user"));
  } else if (what == "complete") {
    // A bare "complete" command means success, as the defaults apply; a failure has to be asked
    // for with success false and a status.
    view.complete(command.value("success", true), command.value("status", 0));
  } else if (what == "message") {
    // Without "message" the page posts JSON null: its JSON form is the text null, and
    // TryGetWebMessageAsString refuses it.
    view.message(wide(command, "source"), command.value("message", json()));
  } else if (what == "new-window") {
    view.new_window(wide(command, "url"), flag(command, "user"));
  } else if (what == "permission") {
    view.permission(wide(command, "uri"), command.value("kind", ""), flag(command, "user"));
  } else if (what == "frame-created") {
    view.frame_created(wide(command, "name"));
  } else if (what == "frame-permission") {
    view.frame_permission(command.value("frame", 0u), wide(command, "uri"), command.value("kind", ""),
                          flag(command, "user"));
  } else if (what == "key") {
    // Only the press is sent, not the release, and without a "key" the code is 0.
    controller->key(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, command.value("key", 0u));
  } else if (what == "window") {
    window_state(controller->parent());
  } else if (what == "end-session") {
    // What the system sends each top-level window at log-off: the question,
    // then the answer to everyone; the program may end inside the second.
    HWND top = GetAncestor(controller->parent(), GA_ROOT);
    // SendMessageW returns only when the window has answered, so the program's yes or no is known
    // before the next step. A program that refuses gives 0.
    const LRESULT may_end = SendMessageW(top, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    // Reported before the second message, because the program may not live to report afterwards.
    report({{"what", "query-end-session"}, {"may_end", may_end != 0}});
    // Sent after a refusal as well, with wParam 0, which tells the window that the session goes
    // on. "end-session-sent" follows only if the program is still running when the call returns.
    SendMessageW(top, WM_ENDSESSION, may_end != 0, ENDSESSION_LOGOFF);
    report({{"what", "end-session-sent"}});
  } else if (what == "close-window") {
    // Posted, not sent: the command ends before the window acts on WM_CLOSE, so the report says
    // that closing was asked for, not that it happened.
    PostMessageW(GetAncestor(controller->parent(), GA_ROOT), WM_CLOSE, 0, 0);
    report({{"what", "close-window-posted"}});
  } else {
    report({{"what", "refused"}, {"command", command}});
  }
}

}  // namespace

// Stands outside the unnamed namespace so that code in other source files can link to it, while
// report() is reached from here. The HRESULT lets the program carry on as with a runtime that
// lacks the method.
HRESULT unsupported(const char* method) {
  report({{"what", "unsupported"}, {"method", method}});
  return E_NOTIMPL;
}

}  // namespace standin

using namespace standin;

// No browser to look for: the runtime "is installed" when the test is there.
STDAPI GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  // Checked before the channel is opened; after that the result is cleared, so a failure leaves
  // null in it and not an old pointer.
  if (!version) return E_POINTER;
  *version = nullptr;
  std::string why;
  if (!Channel::open(why)) {
    std::fprintf(stderr, "stand-in WebView2 runtime: %s\n", why.c_str());
    // To the program a channel that cannot be opened looks like a machine without the runtime. The
    // reason goes to standard error, as there is no channel to report it on.
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  return hand_out(L"1.0.0.0 test stand-in", version);
}

// Sets up in a fixed order: open the channel, take the test's commands, number the browser, report
// it, and queue the completion. S_OK is returned before the handler is called.
STDAPI CreateCoreWebView2EnvironmentWithOptions(PCWSTR, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions*,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  std::string why;
  // Opened here too, so that the program may create an environment without having asked for the
  // version first.
  Channel* opened = Channel::open(why);
  if (!opened) {
    std::fprintf(stderr, "stand-in WebView2 runtime: %s\n", why.c_str());
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  if (!handler) return E_POINTER;
  // Static, because the program may create several environments, for instance after a browser
  // exit, while commands need one receiver. The exchange returns false the first time and true
  // from then on, so run_command is registered once.
  static bool listening = false;
  if (!std::exchange(listening, true)) opened->on_command(run_command);
  auto browser = std::make_shared<Browser>();
  // Taken before the browser is added to the list: the first environment gets 0 + 1 = 1, the next
  // one 2.
  browser->id = static_cast<int>(browsers.size()) + 1;
  browsers.push_back(browser);
  // Sent before the completion is queued, so the test hears of the environment before anything the
  // program does with it. A null folder shows as empty text.
  report({{"what", "environment"}, {"environment", browser->id}, {"user_data", utf8(user_data_folder)},
          {"pid", GetCurrentProcessId()}});
  auto done = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::borrow(handler);
  opened->post([done, browser] {
    // The function holds the creation reference across Invoke and then gives it up, so the
    // environment lives on only if the handler took a reference. The browser itself stays in
    // browsers either way.
    auto* environment = new Environment(browser);
    done->Invoke(S_OK, environment);
    environment->Release();
  });
  return S_OK;
}
