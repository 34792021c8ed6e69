/*
 * Plays a web view for a test: the program's calls are reported, and the public methods further
 * down let the test act as page or engine and raise the events. A navigation begins in
 * start_navigation(), waits in pending_ and ends in complete(), unless it is refused or replaced
 * and ends as cancelled at once. Work that must follow a call's return goes through later(), which
 * keeps the view alive and drops the work if the view has become unusable. Event arguments are
 * made for one event, passed to the handlers, read back for the report and then released.
 */
#pragma once
// The web view: what the program calls is reported; what a page or the
// engine does comes from the test's commands (commands.cpp).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "com_object.hpp"
#include "document_script.hpp"
#include "download.hpp"
#include "event_args.hpp"
#include "frame.hpp"
#include "settings.hpp"

namespace standin {

using nlohmann::json;
using platform::win32::to_wide;

// One environment's browser process.
struct Browser {
  int id = 0;
  // Views made with the same Browser share it, so clearing this flag makes all of them unusable at
  // once.
  bool alive = true;
};

// As a runtime that has frame events (ICoreWebView2_4) but none of the
// later interfaces: the program asks for ICoreWebView2_27 and goes without.
class WebView final : public Object<ICoreWebView2_4> {
 public:
  // The list names the whole inheritance chain of ICoreWebView2_4, so a change of the base
  // interface above needs the same change here.
  explicit WebView(std::shared_ptr<Browser> browser)
      : Object({&IID_ICoreWebView2, &IID_ICoreWebView2_2, &IID_ICoreWebView2_3, &IID_ICoreWebView2_4}),
        browser_(std::move(browser)) {}

  // A view ends in two independent ways: its browser dies, or it alone is closed. Calls test this
  // on entry, and later() tests it again when a task runs.
  bool usable() const { return browser_->alive && !closed_; }
  // Only sets the flag. Handlers, frames and the pending navigation stay, but tasks still queued
  // are skipped from now on, and nothing reopens the view.
  void close() { closed_ = true; }
  const std::shared_ptr<Browser>& browser() const { return browser_; }

  // The settings object is created with the view, so each call hands out the same one and changes
  // made through an earlier pointer are seen.
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    if (!usable()) return kGone;
    // The caller gets a reference of its own to release, as COM asks of an out parameter; without
    // this its Release would take away the one settings_ holds.
    settings_.get()->AddRef();
    *settings = settings_.get();
    return S_OK;
  }
  // While a navigation is pending this is still the former address, since source_ changes only in
  // complete(). It has no usable() test and so answers after close() too.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return hand_out(source_, uri); }

  // Reports the request and returns; the NavigationStarting handlers run from the queued task, so
  // a success code here says nothing about whether they let the navigation go ahead.
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (!usable()) return kGone;
    if (!uri) return E_INVALIDARG;
    // The caller's string need only last for this call, while the task runs after it, so the task
    // carries its own copy.
    std::wstring target = uri;
    report({{"what", "navigate"}, {"url", utf8(uri)}});
    later([this, target] { start_navigation(target, false); });
    return S_OK;
  }
  // The markup goes into the report and nowhere else. The navigation is one to about:blank, which
  // is the source once complete() has run.
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
    if (!usable()) return kGone;
    report({{"what", "navigate-to-string"}, {"html", utf8(html)}});
    later([this] { start_navigation(L"about:blank", false); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    if (!usable()) return kGone;
    report({{"what", "reload"}, {"url", utf8(source_.c_str())}});
    // The address is read when the task runs, not here: if another navigation completes in
    // between, the new source_ is the one loaded again.
    later([this] { start_navigation(source_, false); });
    return S_OK;
  }

  // Each add_ and remove_ pair that is not a stub forwards to the handler list of its event, so a
  // token belongs to the list that issued it. None of them tests usable(), so handlers can be
  // removed after the view is closed.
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
  // These handlers serve two sources: requests of the page itself, through permission(), and those
  // of a frame that no frame handler took, through frame_permission().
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

  // Frame and download events are what ICoreWebView2_4 adds to its base interfaces, and both are
  // implemented here.
  HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* handler,
                                             EventRegistrationToken* token) override {
    return frames_created_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken token) override {
    return frames_created_.remove(token);
  }
  // The interface methods are pure virtual, so the class can only be created if each has a body.
  // Those that are not played pass their interface and name to unsupported(); if the program comes
  // to need one, it has to get a real body here.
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
  HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                 EventRegistrationToken* token) override {
    return downloads_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) override {
    return downloads_.remove(token);
  }

  // The script is kept and reported but not run. complete() reports how many are registered when a
  // document is created, which is how a test can tell that the script was there in time. A null
  // script is stored as an empty one and counts too.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    if (!usable()) return kGone;
    document_scripts_.push_back(script ? script : L"");
    report({{"what", "document-script"}, {"script", utf8(script)}});
    // The count after the push serves as the id: "1" for the first script, "2" for the second. It
    // stays unique because no script is ever taken out of the list.
    const std::wstring id = std::to_wstring(document_scripts_.size());
    // The task calls the handler after this method has returned, so it has to hold the handler
    // itself. A caller that passed none is covered by the test inside the task.
    auto done = ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::borrow(handler);
    later([done, id] {
      if (done) done->Invoke(S_OK, id.c_str());
    });
    return S_OK;
  }
  // No script engine stands behind this. The completion handler gets success and the JSON text
  // null, which is what a script without a value yields.
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    if (!usable()) return kGone;
    report({{"what", "execute-script"}, {"script", utf8(script)}});
    auto done = ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>::borrow(handler);
    later([done] {
      if (done) done->Invoke(S_OK, L"null");
    });
    return S_OK;
  }
  // There is no page to receive the message, so the report is the whole effect. The text goes
  // under "json" here and under "text" in PostWebMessageAsString, which lets a test tell the two
  // calls apart.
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

  // Stubs for the base interface ICoreWebView2, kept for the same reason as those further up.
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

  // How a top-level navigation comes about, as the real engine and the
  // program's document script tell it.
  enum class Starter {
    // The top document (a link, a script): its script's `navigate` listener
    // posts the notice, which reaches the program before the navigation
    // starts, or after it.
    Page,
    PageNoticeLate,
    // A frame inside the page of another origin (or a sandboxed one): the
    // top document fires no `navigate` event, so no notice comes.
    Frame,
  };

  // A top-level navigation; `user`: a user action led to it.
  void page_navigates(const std::wstring& url, bool user, Starter starter) {
    // The program recognises the notice by its fixed beginning; the target address follows
    // directly, in the same string.
    const std::wstring notice = to_wide(std::string(platform::win32::kNavigationNotice)) + url;
    // Copied before anything starts: the notice comes from the page being left, and source_ may
    // have moved on by the time a late notice is delivered.
    const std::wstring top = source_;
    // The handlers run inside this call, so the program has dealt with the notice before
    // start_navigation() raises NavigationStarting. The text is wrapped as a JSON string.
    if (starter == Starter::Page) message(top, json(utf8(notice.c_str())));
    start_navigation(url, user);
    // Queued, so the NavigationStarting handlers have already decided when the notice arrives.
    // With Starter::Frame neither branch applies and the program sees a navigation without a
    // notice.
    if (starter == Starter::PageNoticeLate) later([this, top, notice] { message(top, json(utf8(notice.c_str()))); });
  }

  // The page starts a download (a link to a file, an attachment).
  void download(const std::wstring& url) {
    // The reference from new is held until the Release at the end, because the report reads the
    // handlers' answers from this object after the event.
    auto* args = new DownloadStartingArgs(url);
    downloads_.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2DownloadStartingEventArgs*>(args));
    // The number of handlers separates two cases that look alike otherwise: 0 means that nobody
    // listened, 1 with "cancelled" false means that the program listened and let the download go
    // on.
    report({{"what", "download"}, {"url", utf8(url.c_str())}, {"handlers", downloads_.size()},
            {"cancelled", args->cancelled()}, {"handled", args->handled()}});
    args->Release();
  }

  // The pending navigation ends: its document is created (the document
  // scripts run) and it is reported complete, or it failed.
  void complete(bool success, int status) {
    // Reached if no navigation was started, or the last one was cancelled, completed already or
    // lost with its renderer. The test is told so, and no event is raised.
    if (!pending_) {
      report({{"what", "nothing-to-complete"}});
      return;
    }
    // Copied out first because the reset destroys the stored value. By the time the handlers run,
    // pending_ is empty and the view counts as idle.
    const auto navigation = *pending_;
    pending_.reset();
    // Done for a failed navigation as well, so get_Source() and Reload() then work with the
    // address that failed.
    source_ = navigation.url;
    if (success) {
      // The document is reported before NavigationCompleted is raised, as it exists by then. With
      // two registered scripts "scripts" is 2.
      report({{"what", "document"}, {"url", utf8(source_.c_str())}, {"scripts", document_scripts_.size()}});
    }
    // On success the given status is ignored. On failure the number is cast as it stands, so the
    // test has to pass a value of COREWEBVIEW2_WEB_ERROR_STATUS.
    auto* args = new NavigationCompletedArgs(success, success ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN
                                                             : static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(status),
                                             navigation.id);
    completed_.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2NavigationCompletedEventArgs*>(args));
    args->Release();
    // Reported last: once a test sees this entry, the program's handlers have already run.
    report({{"what", "navigation-completed"}, {"url", utf8(source_.c_str())}, {"success", success}});
  }

  // Delivers one web message as if sent by the document at `source`, which need not be the view's
  // current address. The handlers have run when this returns, and page_navigates() relies on that
  // for its order.
  void message(const std::wstring& source, const json& message) {
    auto* args = new WebMessageArgs(source, message);
    messages_.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args));
    args->Release();
    report({{"what", "message-delivered"}, {"handlers", messages_.size()}});
  }

  // Asks the program about a new window but opens none. What the handlers decided is read from the
  // arguments after the event, so the report must stay between raise() and Release().
  void new_window(const std::wstring& url, bool user) {
    auto* args = new NewWindowArgs(url, user);
    new_windows_.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2NewWindowRequestedEventArgs*>(args));
    report({{"what", "new-window"}, {"url", utf8(url.c_str())}, {"handled", args->handled()},
            {"new_window", args->new_window()}});
    args->Release();
  }

  // A request of the page itself, which goes straight to the view's handlers; the last constructor
  // argument is false here and true for a frame's request.
  void permission(const std::wstring& uri, const std::string& kind, bool user) {
    auto* args = new PermissionArgs(uri, permission_kind(kind), user, false);
    permissions_.raise(static_cast<ICoreWebView2*>(this),
                       static_cast<ICoreWebView2PermissionRequestedEventArgs*>(args));
    // Comes after the handlers have had their turn, and before the reference is given up.
    args->raised();
    args->Release();
  }

  // The page gets a frame; reports its number.
  void frame_created(const std::wstring& name) {
    // The list owns the frame from here on. Its position is the number the test uses later, and
    // numbers stay valid because frames are never removed.
    frames_.emplace_back(new Frame(name));
    auto* args = new FrameCreatedArgs(frames_.back().get());
    // The program adds its permission handlers to the frame during this event, which is why the
    // report that counts them comes afterwards. The first frame is reported as 0.
    frames_created_.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2FrameCreatedEventArgs*>(args));
    args->Release();
    report({{"what", "frame-created"}, {"frame", frames_.size() - 1},
            {"permission_handlers", frames_.back()->permission_handlers()}});
  }

  // A frame's request goes to the frame's handlers first, and on to the web
  // view's unless one of them handled it (as documented).
  void frame_permission(size_t frame, const std::wstring& uri, const std::string& kind, bool user) {
    // The number comes from the test. With two frames 0 and 1 pass and 2 is refused, before the
    // vector is indexed.
    if (frame >= frames_.size()) {
      report({{"what", "refused"}, {"why", "no such frame"}});
      return;
    }
    // One object goes through both rounds, so whatever a frame handler set on it is what the
    // view's handlers find.
    auto* args = new PermissionArgs(uri, permission_kind(kind), user, true);
    frames_[frame]->permission(args);
    if (!args->handled()) {
      permissions_.raise(static_cast<ICoreWebView2*>(this),
                         static_cast<ICoreWebView2PermissionRequestedEventArgs*>(args));
    }
    // Called once for the request, after the second round or after the frame's handlers alone if
    // they handled it.
    args->raised();
    args->Release();
  }

  // Tells the program that an engine process ended. After a renderer's exit a later complete()
  // finds nothing to complete; the other kinds leave the navigation pending. The browser's alive
  // flag is not changed here.
  void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    // A renderer that is gone takes its page along; the view stays.
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) pending_.reset();
    auto* args = new ProcessFailedArgs(kind);
    failures_.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2ProcessFailedEventArgs*>(args));
    args->Release();
  }

 private:
  struct Navigation {
    // Given to both the starting and the completed event, so the program can match an end to its
    // beginning.
    UINT64 id;
    std::wstring url;
  };

  // Later on the main thread, and only while this view lives.
  void later(std::function<void()> task) {
    // The task holds a bare pointer to this view, so a reference is taken for it now; otherwise
    // the program could release the view before the task runs.
    AddRef();
    post([this, task = std::move(task)] {
      // Tested when the task runs, not when it is queued: if the view is closed in between, the
      // task is dropped and a completion handler waiting in it is not called.
      if (usable()) task();
      // Outside the condition, so a dropped task gives its reference back too. It may be the last
      // one and destroy the view, hence nothing may use a member after it.
      Release();
    });
  }

  // Raises NavigationStarting and then either makes the navigation the pending one or ends it at
  // once. Everything here runs before it returns, including the completed event of a navigation
  // that is dropped.
  void start_navigation(const std::wstring& url, bool user) {
    if (!usable()) return;
    // Ids count up from 1, and a navigation that gets cancelled uses one up as well.
    const UINT64 id = ++last_navigation_;
    auto* args = new NavigationStartingArgs(url, user, id);
    starting_.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2NavigationStartingEventArgs*>(args));
    // Read before the Release, which may destroy the arguments.
    const bool cancelled = args->cancelled();
    args->Release();
    report({{"what", "navigation-starting"}, {"url", utf8(url.c_str())}, {"user", user}, {"cancelled", cancelled}});
    // A navigation that goes ahead replaces the one still loading; either
    // that one or a cancelled one ends as "operation cancelled".
    std::optional<Navigation> dropped;
    // Say navigation 1 is loading and 2 starts. If the program cancels 2, then 2 is dropped and 1
    // goes on loading. If not, 2 takes its place in pending_ and 1 is the one dropped.
    if (cancelled) {
      dropped = Navigation{id, url};
    } else {
      dropped = std::exchange(pending_, Navigation{id, url});
    }
    // Nothing was loading and this navigation was let through, so there is nothing to end; its own
    // completed event waits for complete().
    if (!dropped) return;
    // The event carries the id of the dropped navigation, not necessarily the one just started.
    // source_ is left alone, since the dropped one never became the document.
    auto* done = new NavigationCompletedArgs(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, dropped->id);
    completed_.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2NavigationCompletedEventArgs*>(done));
    done->Release();
  }

  std::shared_ptr<Browser> browser_;
  bool closed_ = false;
  ComPtr<Settings> settings_{new Settings()};
  // In the order of registration; the program gets a script's position, counted from 1, as its id.
  std::vector<std::wstring> document_scripts_;
  std::wstring source_ = L"about:blank";
  // At most one navigation loads at a time; empty means that the view is idle.
  std::optional<Navigation> pending_;
  UINT64 last_navigation_ = 0;
  HandlerList<ICoreWebView2NavigationStartingEventHandler> starting_;
  HandlerList<ICoreWebView2NavigationCompletedEventHandler> completed_;
  HandlerList<ICoreWebView2WebMessageReceivedEventHandler> messages_;
  HandlerList<ICoreWebView2NewWindowRequestedEventHandler> new_windows_;
  HandlerList<ICoreWebView2PermissionRequestedEventHandler> permissions_;
  HandlerList<ICoreWebView2ProcessFailedEventHandler> failures_;
  HandlerList<ICoreWebView2FrameCreatedEventHandler> frames_created_;
  HandlerList<ICoreWebView2DownloadStartingEventHandler> downloads_;
  std::vector<ComPtr<Frame>> frames_;
};

}  // namespace standin
