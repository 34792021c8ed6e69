/*
 * Starts a WebView2 web view inside a window and hands it out as a WebViewPort. The start is a
 * chain: the loader DLL, a check for an installed runtime, the environment, the controller, then
 * event handlers, keys and settings, and last the document script. The later steps run in
 * completion callbacks, long after the starter may have returned, so what they need is copied into
 * each callback. A failure before the environment is requested is returned; a later one goes to
 * `done`. Once running, the handlers turn engine events into plain values and call the functions
 * of WebViewEvents.
 */
#include "web_view2.hpp"

#include <WebView2.h>

#include <iostream>

#include "permission_requests.hpp"
#include "support/com_callback.hpp"
#include "support/error_text.hpp"
#include "support/wide_text.hpp"
#include "url/url.hpp"

namespace platform::win32 {
namespace {

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using GetVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

// Used wherever the start fails before an environment exists, with the specific cause added to it,
// so the user reads both what to do and what went wrong.
constexpr const char* kRuntimeMissing =
    "the Microsoft Edge WebView2 Runtime is missing; install it from "
    "https://developer.microsoft.com/microsoft-edge/webview2/ and start Nuvra Parlora again";

using Done = std::function<void(Result<std::unique_ptr<WebViewPort>>)>;

// Takes over a string the engine allocated: converts it, then frees it, so `text` must not be used
// afterwards. Null gives an empty string and CoTaskMemFree accepts null, which is why callers can
// start with nullptr and pass on whatever a failed getter left there.
std::string take_text(LPWSTR text) {
  std::string out = text ? to_utf8(text) : std::string();
  CoTaskMemFree(text);
  return out;
}

// The std::unexpected converts to a Result of any value type, so the same call serves functions
// returning Result<> and the `done` callback, which expects a port.
std::unexpected<Error> com_failure(const std::string& what, HRESULT hr) {
  return failure(what + ": " + hresult_text(hr));
}

// The engine's reason for a failed navigation, in words.
std::string web_error_text(COREWEBVIEW2_WEB_ERROR_STATUS status) {
  // Several statuses share one text where the user could do nothing different about them, as with
  // the five certificate ones. A status without words of its own keeps its number, so that a
  // report still tells which it was.
  switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT: return "the server cannot be reached";
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED: return "the server's name is not known";
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT: return "the server did not answer in time";
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED: return "the network is down";
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET: return "the connection was lost";
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE: return "the server is unreachable";
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID: return "the server's certificate is not valid";
    default: return "the page did not load (WebView2 status " + std::to_string(static_cast<int>(status)) + ")";
  }
}

// An address's origin only: the rest may carry a secret.
std::string origin_only(const std::string& text) {
  // Text that does not parse is replaced by fixed words, so the raw input does not reach the log
  // in that case either.
  auto parsed = url::Url::parse(text);
  return parsed ? parsed->origin() : std::string("(no address)");
}

// What load_loader hands out: in a successful result all three are set. The module is never freed,
// so both function pointers stay valid until the process ends.
struct Loader {
  HMODULE module = nullptr;
  CreateEnvironment create = nullptr;
  GetVersion version = nullptr;
};

// Only from the program's folder: a DLL of that name elsewhere on the
// search path is never picked up.
Result<Loader> load_loader() {
  // A static local is initialized once, on the first call, even with several threads. The outcome
  // is kept, a failure included: after a failed load each later call returns the same error until
  // the program is started again.
  static Result<Loader> loader = []() -> Result<Loader> {
    Loader out;
    out.module = LoadLibraryExW(L"WebView2Loader.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    if (!out.module) {
      return failure("'WebView2Loader.dll' cannot be loaded from the program's folder (" + last_error_text() +
                     "); " + kRuntimeMissing);
    }
    // A direct cast from GetProcAddress's result to an unrelated function type draws a warning
    // from GCC and Clang; the step through void* does not.
    out.create = reinterpret_cast<CreateEnvironment>(
        reinterpret_cast<void*>(GetProcAddress(out.module, "CreateCoreWebView2EnvironmentWithOptions")));
    out.version = reinterpret_cast<GetVersion>(
        reinterpret_cast<void*>(GetProcAddress(out.module, "GetAvailableCoreWebView2BrowserVersionString")));
    // Both are called without a further check in web_view2_starter, so a DLL with only one of them
    // counts as a failure.
    if (!out.create || !out.version) return failure("'WebView2Loader.dll' lacks the functions of the WebView2 SDK");
    return out;
  }();
  return loader;
}

// The running web view, made only at the end of controller_created, when its events, keys,
// settings and document script are in place. It holds a reference to both COM objects and uses
// them without null checks.
class WebView2Port final : public WebViewPort {
 public:
  WebView2Port(ComPtr<ICoreWebView2Controller> controller, ComPtr<ICoreWebView2> view)
      : controller_(std::move(controller)), view_(std::move(view)) {}
  // Close() shuts the web view down at this moment, whoever else still holds a reference to the
  // controller. The members release theirs afterwards.
  ~WebView2Port() override { controller_->Close(); }

  Result<> navigate(const std::string& url) override {
    // Success means only that the engine took the address. How the load ended comes later, through
    // navigation_completed.
    HRESULT hr = view_->Navigate(to_wide(url).c_str());
    if (FAILED(hr)) return com_failure("cannot navigate to '" + url + "'", hr);
    return {};
  }

  // `finished` is called whatever the script's own outcome was: both the HRESULT and the JSON
  // result are ignored, since callers only need to know that the evaluation is over.
  Result<> execute_script(const std::string& script, std::function<void()> finished) override {
    auto* handler = ComCallback<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>::make(
        IID_ICoreWebView2ExecuteScriptCompletedHandler, [finished](HRESULT, LPCWSTR) {
          finished();
          return S_OK;
        });
    HRESULT hr = view_->ExecuteScript(to_wide(script).c_str(), handler);
    // Drops the reference from make(), after success and failure alike. The engine holds its own
    // for as long as it needs the handler; if the call failed, this lets the handler and the
    // captured `finished` go. The other handlers here follow the same pattern.
    handler->Release();
    if (FAILED(hr)) return com_failure("ExecuteScript", hr);
    return {};
  }

  Result<> reload() override {
    HRESULT hr = view_->Reload();
    if (FAILED(hr)) return com_failure("cannot reload the page", hr);
    return {};
  }

  Result<> show_html(const std::string& html) override {
    // The HTML goes through the same starting and completed events as an address would, so the
    // host has to tell its own page apart when the next starting event comes.
    HRESULT hr = view_->NavigateToString(to_wide(html).c_str());
    if (FAILED(hr)) return com_failure("cannot show the page", hr);
    return {};
  }

  // The rectangle is in client coordinates of the parent window: a client area of 1200 by 800
  // fills as {0, 0, 1200, 800}.
  void set_bounds(const RECT& client) override { controller_->put_Bounds(client); }
  void focus() override { controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); }
  // Documented for hosts: without it, popups open where the window was.
  void parent_moved() override { controller_->NotifyParentWindowPositionChanged(); }

 private:
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
};

// The service offers nothing to download: whatever a page starts is
// cancelled before a file is written anywhere.
HRESULT refuse_downloads(ICoreWebView2* view) {
  ComPtr<ICoreWebView2_4> downloads;
  // The download event belongs to the later interface ICoreWebView2_4. A runtime without it has no
  // such event to attach to, and S_OK lets the start go on.
  if (FAILED(view->QueryInterface(IID_ICoreWebView2_4, reinterpret_cast<void**>(downloads.put())))) return S_OK;
  auto* starting = ComCallback<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
                               ICoreWebView2DownloadStartingEventArgs*>::
      make(IID_ICoreWebView2DownloadStartingEventHandler,
           [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
             // Cancelled before anything else is read, so the refusal does not depend on the calls
             // below, which serve the log line only.
             args->put_Cancel(TRUE);
             // Without it the engine would still show its download bubble.
             args->put_Handled(TRUE);
             std::string uri;
             ComPtr<ICoreWebView2DownloadOperation> operation;
             // Each step may fail on its own; `uri` then stays empty and the refusal is still
             // logged.
             if (SUCCEEDED(args->get_DownloadOperation(operation.put())) && operation.get()) {
               LPWSTR text = nullptr;
               if (SUCCEEDED(operation->get_Uri(&text))) uri = take_text(text);
             }
             std::cerr << "download refused: the window does not save files (from " << origin_only(uri) << ")\n";
             return S_OK;
           });
  // Needed by the call but not kept: the handler is never removed and stays for the life of the
  // view.
  EventRegistrationToken token;
  HRESULT hr = downloads->add_DownloadStarting(starting, &token);
  starting->Release();
  return hr;
}

// Registers the handlers one after another and stops at the first failure; the caller then gives
// up the whole web view, so nothing is unregistered here. Each lambda copies the one function it
// calls, so `events` need not outlive this call. One token variable serves all registrations,
// because none is undone later.
HRESULT attach_events(ICoreWebView2* view, const WebViewEvents& events) {
  EventRegistrationToken token;
  auto* navigation = ComCallback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                 ICoreWebView2NavigationStartingEventArgs*>::
      make(IID_ICoreWebView2NavigationStartingEventHandler,
           [on = events.navigation_starting](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
             LPWSTR uri = nullptr;
             args->get_Uri(&uri);
             StartingNavigation navigation(take_text(uri));
             BOOL flag = FALSE;
             // A getter that fails leaves the default of StartingNavigation: not user initiated,
             // not redirected, id 0.
             if (SUCCEEDED(args->get_IsUserInitiated(&flag))) navigation.user_initiated = flag != FALSE;
             flag = FALSE;
             // A redirect raises this event again under the id of the navigation it belongs to.
             // One hop from A to B, for example, gives A with id 7 and redirected false, then B
             // with id 7 and redirected true.
             if (SUCCEEDED(args->get_IsRedirected(&flag))) navigation.redirected = flag != FALSE;
             UINT64 id = 0;
             if (SUCCEEDED(args->get_NavigationId(&id))) navigation.id = id;
             // The decision has to be made before the handler returns, as the engine goes ahead
             // right after it. Without a callback every navigation is let through. A cancelled one
             // still ends in NavigationCompleted, where its status keeps it from being reported.
             if (on && !on(navigation)) args->put_Cancel(TRUE);
             return S_OK;
           });
  HRESULT hr = view->add_NavigationStarting(navigation, &token);
  navigation->Release();
  if (FAILED(hr)) return hr;

  // Handled with no new web view given: the page never gets a window.
  auto* new_window = ComCallback<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                 ICoreWebView2NewWindowRequestedEventArgs*>::
      make(IID_ICoreWebView2NewWindowRequestedEventHandler,
           [on = events.new_window_requested](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
             LPWSTR uri = nullptr;
             args->get_Uri(&uri);
             // Stays FALSE if the getter fails, so a request of unknown cause does not count as
             // the user's.
             BOOL user_initiated = FALSE;
             args->get_IsUserInitiated(&user_initiated);
             // Set before the callback runs, so the engine opens nothing whatever the callback
             // does with the address.
             args->put_Handled(TRUE);
             std::string url = take_text(uri);
             if (on) on(url, user_initiated != FALSE);
             return S_OK;
           });
  hr = view->add_NewWindowRequested(new_window, &token);
  new_window->Release();
  if (FAILED(hr)) return hr;

  auto* message = ComCallback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                              ICoreWebView2WebMessageReceivedEventArgs*>::
      make(IID_ICoreWebView2WebMessageReceivedEventHandler,
           [on = events.message_received](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
             // The address of the document that posted the message. It is passed along unjudged;
             // WebWindow::from_service decides whether that document is listened to.
             LPWSTR source = nullptr;
             args->get_Source(&source);
             const std::string from = take_text(source);
             // The text is freed on both paths below: by take_text when it is delivered, by
             // CoTaskMemFree when there is no string or no callback.
             LPWSTR text = nullptr;
             // Not a string: not from the bridge, nothing to answer.
             if (SUCCEEDED(args->TryGetWebMessageAsString(&text)) && on) on(take_text(text), from);
             else CoTaskMemFree(text);
             return S_OK;
           });
  hr = view->add_WebMessageReceived(message, &token);
  message->Release();
  if (FAILED(hr)) return hr;

  // Without rules nothing is attached, and `hr` still holds the success of the registration
  // before, so the check below passes.
  if (events.media_permissions) hr = attach_permission_requests(view, events.media_permissions);
  if (FAILED(hr)) return hr;
  if (hr = refuse_downloads(view); FAILED(hr)) return hr;

  auto* completed = ComCallback<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                ICoreWebView2NavigationCompletedEventArgs*>::
      make(IID_ICoreWebView2NavigationCompletedEventHandler,
           [on = events.navigation_completed](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
             BOOL success = FALSE;
             args->get_IsSuccess(&success);
             COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
             // The status says something only about a failed load; until it is read, it stands at
             // UNKNOWN.
             if (!success) args->get_WebErrorStatus(&status);
             // A load refused in NavigationStarting or overtaken by a newer one ends here as not
             // successful. Reported, it would make the host put up its failure page although
             // nothing went wrong.
             if (!success && status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) return S_OK;
             if (on) on(success, success ? std::string() : web_error_text(status));
             return S_OK;
           });
  hr = view->add_NavigationCompleted(completed, &token);
  completed->Release();
  if (FAILED(hr)) return hr;

  // Without a handler a failed browser process leaves the view closed for
  // good, and a failed renderer leaves it blank.
  // https://learn.microsoft.com/microsoft-edge/webview2/concepts/process-related-events
  auto* failed = ComCallback<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                             ICoreWebView2ProcessFailedEventArgs*>::
      make(IID_ICoreWebView2ProcessFailedEventHandler,
           [on = events.process_failed](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
             COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
             args->get_ProcessFailedKind(&kind);
             if (!on) return S_OK;
             // Sorted by the remedy: without the browser process the controller is useless and
             // must be made anew, while a renderer that ended or hangs only needs the page loaded
             // again.
             if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
               on(WebViewEvents::Failure::Browser);
             } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
                        kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
               on(WebViewEvents::Failure::Renderer);
             }
             // A frame's renderer is the frame's; the GPU and utility
             // processes come back by themselves.
             return S_OK;
           });
  hr = view->add_ProcessFailed(failed, &token);
  failed->Release();
  return hr;
}

// The engine's own reload would reload the failure page, not the page that
// failed.
HRESULT attach_reload_keys(ICoreWebView2Controller* controller, const WebViewEvents& events) {
  EventRegistrationToken token;
  // Registered on the controller, not on the view. While the page has the focus, its keys go to
  // the engine's own window and not to the host's window procedure, so this event is where the
  // host learns of them.
  auto* keys = ComCallback<ICoreWebView2AcceleratorKeyPressedEventHandler, ICoreWebView2Controller*,
                           ICoreWebView2AcceleratorKeyPressedEventArgs*>::
      make(IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
           [on = events.reload_key](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
             COREWEBVIEW2_KEY_EVENT_KIND kind{};
             args->get_KeyEventKind(&kind);
             UINT key = 0;
             args->get_VirtualKey(&key);
             // One press also raises a key-up event; acting on key-down only gives one reload per
             // press. Combinations with Alt arrive as system keys and end here too.
             if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN) return S_OK;
             // GetKeyState sets the top bit of its SHORT while a key is held, which makes the
             // value negative.
             const bool control = GetKeyState(VK_CONTROL) < 0;
             const bool other = GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_MENU) < 0;
             // F5 alone and Ctrl+R alone match. Ctrl+F5, Shift+F5 and Ctrl+Shift+R do not and are
             // left to the engine. The virtual key of the letter is the code of the capital 'R',
             // whatever Caps Lock says.
             if ((key == VK_F5 && !control && !other) || (key == 'R' && control && !other)) {
               args->put_Handled(TRUE);
               if (on) on();
             }
             return S_OK;
           });
  HRESULT hr = controller->add_AcceleratorKeyPressed(keys, &token);
  keys->Release();
  return hr;
}

// Neither the engine's developer tools nor its context menu (Back, Reload,
// Inspect) belong in the program.
HRESULT restrict_settings(ICoreWebView2* view) {
  // Changed settings take effect with the next navigation, so this must run before the port is
  // handed out and the first page is loaded.
  ComPtr<ICoreWebView2Settings> settings;
  HRESULT hr = view->get_Settings(settings.put());
  if (FAILED(hr)) return hr;
  if (hr = settings->put_AreDevToolsEnabled(FALSE); FAILED(hr)) return hr;
  return settings->put_AreDefaultContextMenusEnabled(FALSE);
}

// The last stage of the start, where each path ends in one call of `done`. On an early return the
// local references are dropped and no port is made.
void controller_created(HRESULT result, ICoreWebView2Controller* created, const std::string& script,
                        const WebViewEvents& events, const Done& done) {
  if (FAILED(result) || !created) {
    // A success code without a controller is turned into E_FAIL, so that the message does not
    // explain a failure with the text for success.
    done(com_failure("cannot create the WebView2 web view", FAILED(result) ? result : E_FAIL));
    return;
  }
  // `created` belongs to the caller of the callback, while the lambda below keeps the controller
  // beyond this call; hence a reference of our own.
  auto controller = ComPtr<ICoreWebView2Controller>::borrow(created);
  ComPtr<ICoreWebView2> view;
  HRESULT hr = controller->get_CoreWebView2(view.put());
  if (FAILED(hr)) return done(com_failure("cannot reach the WebView2 web view", hr));
  if (hr = attach_events(view.get(), events); FAILED(hr)) {
    return done(com_failure("cannot attach to the WebView2 events", hr));
  }
  if (hr = attach_reload_keys(controller.get(), events); FAILED(hr)) {
    return done(com_failure("cannot attach to the WebView2 keys", hr));
  }
  if (hr = restrict_settings(view.get()); FAILED(hr)) return done(com_failure("cannot set up the WebView2 settings", hr));
  // Ready only once the document script is in place, so that even the
  // first page runs it.
  auto* added = ComCallback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>::
      make(IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
           [controller, view, done](HRESULT added_result, LPCWSTR) {
             // The captured `controller` and `view` keep the web view alive between the request
             // and this answer, as no port owns it yet.
             if (FAILED(added_result)) {
               done(com_failure("cannot add the document script", added_result));
             } else {
               done(std::unique_ptr<WebViewPort>(new WebView2Port(controller, view)));
             }
             return S_OK;
           });
  hr = view->AddScriptToExecuteOnDocumentCreated(to_wide(script).c_str(), added);
  added->Release();
  // A call that fails at once does not run the handler, so `done` is reported here instead, and
  // still only once.
  if (FAILED(hr)) done(com_failure("cannot add the document script", hr));
}

}  // namespace

// The returned function keeps its own copy of the path and can be called again, as WebWindow does
// after losing the browser process. The new web view then finds the cookies and storage of the old
// one.
WebViewStarter web_view2_starter(std::filesystem::path profile) {
  return [profile](HWND parent, const std::string& script, WebViewEvents events, Done done) -> Result<> {
    auto loader = load_loader();
    if (!loader) return std::unexpected(loader.error());
    LPWSTR version = nullptr;
    // The null folder asks for the runtime installed on the machine. This checks for it before
    // anything is created, so its absence is returned as an error at once.
    HRESULT hr = loader->version(nullptr, &version);
    // Worked out before the string is freed. A success code without a version string counts as
    // missing too, and the message then uses ERROR_FILE_NOT_FOUND, as `hr` itself holds no error.
    const bool present = SUCCEEDED(hr) && version;
    CoTaskMemFree(version);
    if (!present) return failure(std::string(kRuntimeMissing) + " (" + hresult_text(FAILED(hr) ? hr : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) + ")");

    auto* created = ComCallback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                ICoreWebView2Environment*>::
        make(IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
             [parent, script, events, done](HRESULT result, ICoreWebView2Environment* environment) {
               if (FAILED(result) || !environment) {
                 // The starter has returned by the time a later callback runs, so from here on
                 // errors can only go through `done`.
                 done(com_failure("cannot start the WebView2 runtime", FAILED(result) ? result : E_FAIL));
                 return S_OK;
               }
               auto* controller = ComCallback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                              ICoreWebView2Controller*>::
                   make(IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                        [script, events, done](HRESULT controller_result, ICoreWebView2Controller* made) {
                          controller_created(controller_result, made, script, events, done);
                          return S_OK;
                        });
               // `parent` was stored as a plain handle when the start began; the engine makes the
               // web view a child of that window.
               HRESULT hr = environment->CreateCoreWebView2Controller(parent, controller);
               controller->Release();
               if (FAILED(hr)) done(com_failure("cannot create the WebView2 web view", hr));
               return S_OK;
             });
    // Null for the folder selects the installed runtime, as in the version check; null options
    // leave the defaults. `profile` becomes the user data folder.
    hr = loader->create(nullptr, profile.c_str(), nullptr, created);
    created->Release();
    // Returned and not passed to `done`: the handler will not run after this failure, and a caller
    // that gets an error expects no further report.
    if (FAILED(hr)) return com_failure(std::string(kRuntimeMissing) + "; CreateCoreWebView2EnvironmentWithOptions", hr);
    return {};
  };
}

}  // namespace platform::win32
