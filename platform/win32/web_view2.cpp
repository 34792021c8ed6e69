#include "web_view2.hpp"

#include <WebView2.h>

#include "permission_requests.hpp"
#include "support/com_callback.hpp"
#include "support/error_text.hpp"
#include "support/wide_text.hpp"

namespace platform::win32 {
namespace {

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using GetVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

constexpr const char* kRuntimeMissing =
    "the Microsoft Edge WebView2 Runtime is missing; install it from "
    "https://developer.microsoft.com/microsoft-edge/webview2/ and start Nuvra Parlora again";

using Done = std::function<void(Result<std::unique_ptr<WebViewPort>>)>;

std::string take_text(LPWSTR text) {
  std::string out = text ? to_utf8(text) : std::string();
  CoTaskMemFree(text);
  return out;
}

std::unexpected<Error> com_failure(const std::string& what, HRESULT hr) {
  return failure(what + ": " + hresult_text(hr));
}

struct Loader {
  HMODULE module = nullptr;
  CreateEnvironment create = nullptr;
  GetVersion version = nullptr;
};

// Only from the program's folder: a DLL of that name elsewhere on the
// search path is never picked up.
Result<Loader> load_loader() {
  static Result<Loader> loader = []() -> Result<Loader> {
    Loader out;
    out.module = LoadLibraryExW(L"WebView2Loader.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    if (!out.module) {
      return failure("'WebView2Loader.dll' cannot be loaded from the program's folder (" + last_error_text() +
                     "); " + kRuntimeMissing);
    }
    out.create = reinterpret_cast<CreateEnvironment>(
        reinterpret_cast<void*>(GetProcAddress(out.module, "CreateCoreWebView2EnvironmentWithOptions")));
    out.version = reinterpret_cast<GetVersion>(
        reinterpret_cast<void*>(GetProcAddress(out.module, "GetAvailableCoreWebView2BrowserVersionString")));
    if (!out.create || !out.version) return failure("'WebView2Loader.dll' lacks the functions of the WebView2 SDK");
    return out;
  }();
  return loader;
}

class WebView2Port final : public WebViewPort {
 public:
  WebView2Port(ComPtr<ICoreWebView2Controller> controller, ComPtr<ICoreWebView2> view)
      : controller_(std::move(controller)), view_(std::move(view)) {}
  ~WebView2Port() override { controller_->Close(); }

  Result<> navigate(const std::string& url) override {
    HRESULT hr = view_->Navigate(to_wide(url).c_str());
    if (FAILED(hr)) return com_failure("cannot navigate to '" + url + "'", hr);
    return {};
  }

  Result<> execute_script(const std::string& script, std::function<void()> finished) override {
    auto* handler = ComCallback<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>::make(
        IID_ICoreWebView2ExecuteScriptCompletedHandler, [finished](HRESULT, LPCWSTR) {
          finished();
          return S_OK;
        });
    HRESULT hr = view_->ExecuteScript(to_wide(script).c_str(), handler);
    handler->Release();
    if (FAILED(hr)) return com_failure("ExecuteScript", hr);
    return {};
  }

  void set_bounds(const RECT& client) override { controller_->put_Bounds(client); }
  void focus() override { controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); }

 private:
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
};

HRESULT attach_events(ICoreWebView2* view, const WebViewEvents& events) {
  EventRegistrationToken token;
  auto* navigation = ComCallback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                 ICoreWebView2NavigationStartingEventArgs*>::
      make(IID_ICoreWebView2NavigationStartingEventHandler,
           [on = events.navigation_starting](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
             LPWSTR uri = nullptr;
             args->get_Uri(&uri);
             if (on && !on(take_text(uri))) args->put_Cancel(TRUE);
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
             args->put_Handled(TRUE);
             std::string url = take_text(uri);
             if (on) on(url);
             return S_OK;
           });
  hr = view->add_NewWindowRequested(new_window, &token);
  new_window->Release();
  if (FAILED(hr)) return hr;

  auto* message = ComCallback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                              ICoreWebView2WebMessageReceivedEventArgs*>::
      make(IID_ICoreWebView2WebMessageReceivedEventHandler,
           [on = events.message_received](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
             LPWSTR text = nullptr;
             // Not a string: not from the bridge, nothing to answer.
             if (SUCCEEDED(args->TryGetWebMessageAsString(&text)) && on) on(take_text(text));
             else CoTaskMemFree(text);
             return S_OK;
           });
  hr = view->add_WebMessageReceived(message, &token);
  message->Release();
  if (FAILED(hr)) return hr;

  if (events.media_permissions) hr = attach_permission_requests(view, events.media_permissions);
  return hr;
}

void controller_created(HRESULT result, ICoreWebView2Controller* created, const std::string& script,
                        const WebViewEvents& events, const Done& done) {
  if (FAILED(result) || !created) {
    done(com_failure("cannot create the WebView2 web view", FAILED(result) ? result : E_FAIL));
    return;
  }
  auto controller = ComPtr<ICoreWebView2Controller>::borrow(created);
  ComPtr<ICoreWebView2> view;
  HRESULT hr = controller->get_CoreWebView2(view.put());
  if (FAILED(hr)) return done(com_failure("cannot reach the WebView2 web view", hr));
  if (hr = attach_events(view.get(), events); FAILED(hr)) {
    return done(com_failure("cannot attach to the WebView2 events", hr));
  }
  // Ready only once the document script is in place, so that even the
  // first page runs it.
  auto* added = ComCallback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>::
      make(IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
           [controller, view, done](HRESULT added_result, LPCWSTR) {
             if (FAILED(added_result)) {
               done(com_failure("cannot add the document script", added_result));
             } else {
               done(std::unique_ptr<WebViewPort>(new WebView2Port(controller, view)));
             }
             return S_OK;
           });
  hr = view->AddScriptToExecuteOnDocumentCreated(to_wide(script).c_str(), added);
  added->Release();
  if (FAILED(hr)) done(com_failure("cannot add the document script", hr));
}

}  // namespace

WebViewStarter web_view2_starter(std::filesystem::path profile) {
  return [profile](HWND parent, const std::string& script, WebViewEvents events, Done done) -> Result<> {
    auto loader = load_loader();
    if (!loader) return std::unexpected(loader.error());
    LPWSTR version = nullptr;
    HRESULT hr = loader->version(nullptr, &version);
    const bool present = SUCCEEDED(hr) && version;
    CoTaskMemFree(version);
    if (!present) return failure(std::string(kRuntimeMissing) + " (" + hresult_text(FAILED(hr) ? hr : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) + ")");

    auto* created = ComCallback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                ICoreWebView2Environment*>::
        make(IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
             [parent, script, events, done](HRESULT result, ICoreWebView2Environment* environment) {
               if (FAILED(result) || !environment) {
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
               HRESULT hr = environment->CreateCoreWebView2Controller(parent, controller);
               controller->Release();
               if (FAILED(hr)) done(com_failure("cannot create the WebView2 web view", hr));
               return S_OK;
             });
    hr = loader->create(nullptr, profile.c_str(), nullptr, created);
    created->Release();
    if (FAILED(hr)) return com_failure(std::string(kRuntimeMissing) + "; CreateCoreWebView2EnvironmentWithOptions", hr);
    return {};
  };
}

}  // namespace platform::win32
