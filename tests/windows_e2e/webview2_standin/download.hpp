/*
 * Models a download at the moment it starts, when the program can still refuse it. The event's
 * arguments own an operation object built from the address and hand it out on request, while the
 * handler's decision is kept in two flags. The code that raises the event reads those flags
 * through cancelled and handled. No bytes are moved and no progress is kept.
 */
#pragma once
// A download a page starts: DownloadStarting's arguments and the operation
// they hand out. Only what a handler that refuses downloads reads is
// offered; the rest is reported as unsupported.
#include <string>

#include "com_object.hpp"

namespace standin {

// Knows nothing but its address. It is counted separately from the event's arguments, so a handler
// may keep it after they are gone.
class DownloadOperation final : public Object<ICoreWebView2DownloadOperation> {
 public:
  explicit DownloadOperation(std::wstring uri) : Object({&IID_ICoreWebView2DownloadOperation}), uri_(std::move(uri)) {}
  // The caller gets a fresh copy of the text and frees it with CoTaskMemFree.
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return hand_out(uri_, uri); }
  // This and the methods down to get_CanResume leave their out parameters as they were, so a
  // caller must look at the HRESULT before it reads a result. A token, for example, is not set
  // here, and there is no handler to remove later.
  HRESULT STDMETHODCALLTYPE add_BytesReceivedChanged(ICoreWebView2BytesReceivedChangedEventHandler*, EventRegistrationToken*) override { return unsupported("DownloadOperation::add_BytesReceivedChanged"); }
  HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventRegistrationToken) override { return unsupported("DownloadOperation::remove_BytesReceivedChanged"); }
  HRESULT STDMETHODCALLTYPE add_EstimatedEndTimeChanged(ICoreWebView2EstimatedEndTimeChangedEventHandler*, EventRegistrationToken*) override { return unsupported("DownloadOperation::add_EstimatedEndTimeChanged"); }
  HRESULT STDMETHODCALLTYPE remove_EstimatedEndTimeChanged(EventRegistrationToken) override { return unsupported("DownloadOperation::remove_EstimatedEndTimeChanged"); }
  HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler*, EventRegistrationToken*) override { return unsupported("DownloadOperation::add_StateChanged"); }
  HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken) override { return unsupported("DownloadOperation::remove_StateChanged"); }
  HRESULT STDMETHODCALLTYPE get_ContentDisposition(LPWSTR*) override { return unsupported("DownloadOperation::get_ContentDisposition"); }
  HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR*) override { return unsupported("DownloadOperation::get_MimeType"); }
  HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64*) override { return unsupported("DownloadOperation::get_TotalBytesToReceive"); }
  HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64*) override { return unsupported("DownloadOperation::get_BytesReceived"); }
  HRESULT STDMETHODCALLTYPE get_EstimatedEndTime(LPWSTR*) override { return unsupported("DownloadOperation::get_EstimatedEndTime"); }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR*) override { return unsupported("DownloadOperation::get_ResultFilePath"); }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE*) override { return unsupported("DownloadOperation::get_State"); }
  HRESULT STDMETHODCALLTYPE get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON*) override { return unsupported("DownloadOperation::get_InterruptReason"); }
  // Refusing a download goes through put_Cancel on the event's arguments; this call reports
  // "unsupported" and stops nothing.
  HRESULT STDMETHODCALLTYPE Cancel() override { return unsupported("DownloadOperation::Cancel"); }
  HRESULT STDMETHODCALLTYPE Pause() override { return unsupported("DownloadOperation::Pause"); }
  HRESULT STDMETHODCALLTYPE Resume() override { return unsupported("DownloadOperation::Resume"); }
  HRESULT STDMETHODCALLTYPE get_CanResume(BOOL*) override { return unsupported("DownloadOperation::get_CanResume"); }

 private:
  std::wstring uri_;
};

// Lives for one event. Several handlers share the same object, so a later one sees, and may
// overwrite, what an earlier one set.
class DownloadStartingArgs final : public Object<ICoreWebView2DownloadStartingEventArgs> {
 public:
  // The operation is made at once, not on first request, so each get_DownloadOperation call hands
  // out the same object.
  explicit DownloadStartingArgs(std::wstring uri)
      : Object({&IID_ICoreWebView2DownloadStartingEventArgs}), operation_(new DownloadOperation(std::move(uri))) {}
  HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** operation) override {
    if (!operation) return E_POINTER;
    // The extra reference is the caller's; the arguments keep their own in operation_.
    operation_.get()->AddRef();
    *operation = operation_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override { return *value = cancel_, S_OK; }
  // Only remembers the choice; nothing is stopped here. The last value set before the flag is read
  // counts.
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override { return cancel_ = value, S_OK; }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override { return *value = handled_, S_OK; }
  // Independent of put_Cancel: a handler may set either flag without the other.
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override { return handled_ = value, S_OK; }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR*) override { return unsupported("DownloadStartingEventArgs::get_ResultFilePath"); }
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR) override { return unsupported("DownloadStartingEventArgs::put_ResultFilePath"); }
  // With no deferral on offer, a handler has to decide before it returns.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return unsupported("DownloadStartingEventArgs::GetDeferral"); }
  bool cancelled() const { return cancel_; }
  bool handled() const { return handled_; }

 private:
  ComPtr<DownloadOperation> operation_;
  // Both flags start as FALSE, so a download that no handler touches counts as neither cancelled
  // nor handled.
  BOOL cancel_ = FALSE;
  BOOL handled_ = FALSE;
};

}  // namespace standin
