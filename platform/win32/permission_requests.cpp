#include "permission_requests.hpp"

#include "com_callback.hpp"
#include "support/wide_text.hpp"

namespace platform::win32 {
namespace {

MediaRequest describe(ICoreWebView2PermissionRequestedEventArgs* args, bool from_frame) {
  MediaRequest request;
  LPWSTR uri = nullptr;
  if (SUCCEEDED(args->get_Uri(&uri)) && uri) request.origin = to_utf8(uri);
  CoTaskMemFree(uri);
  request.top_document = !from_frame;
  COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  args->get_PermissionKind(&kind);
  switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE:
      request.microphone = true;
      break;
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA:
      request.camera = true;
      break;
    default:
      request.other = true;
      break;
  }
  return request;
}

// What the answer needs once it comes: the arguments and, when the answer
// did not come at once, the deferral that holds the request open.
struct PendingAnswer {
  ComPtr<ICoreWebView2PermissionRequestedEventArgs> args;
  ComPtr<ICoreWebView2Deferral> deferral;
  bool answered = false;
};

}  // namespace

void answer_permission_request(ICoreWebView2PermissionRequestedEventArgs* args, bool from_frame,
                               MediaPermissions& permissions) {
  ComPtr<ICoreWebView2PermissionRequestedEventArgs3> saving;
  if (SUCCEEDED(args->QueryInterface(IID_ICoreWebView2PermissionRequestedEventArgs3,
                                     reinterpret_cast<void**>(saving.put())))) {
    saving->put_SavesInProfile(FALSE);
  }
  if (from_frame) {
    ComPtr<ICoreWebView2PermissionRequestedEventArgs2> handled;
    if (SUCCEEDED(args->QueryInterface(IID_ICoreWebView2PermissionRequestedEventArgs2,
                                       reinterpret_cast<void**>(handled.put())))) {
      handled->put_Handled(TRUE);  // the page's handler never sees it
    }
  }

  auto pending = std::make_shared<PendingAnswer>();
  pending->args = ComPtr<ICoreWebView2PermissionRequestedEventArgs>::borrow(args);
  permissions.request(describe(args, from_frame), [pending](bool granted) {
    pending->args->put_State(granted ? COREWEBVIEW2_PERMISSION_STATE_ALLOW : COREWEBVIEW2_PERMISSION_STATE_DENY);
    pending->answered = true;
    if (pending->deferral) pending->deferral->Complete();
  });
  if (!pending->answered) args->GetDeferral(pending->deferral.put());
}

HRESULT attach_permission_requests(ICoreWebView2* view, std::shared_ptr<MediaPermissions> permissions) {
  EventRegistrationToken token;
  auto* page = ComCallback<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                           ICoreWebView2PermissionRequestedEventArgs*>::
      make(IID_ICoreWebView2PermissionRequestedEventHandler,
           [permissions](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
             answer_permission_request(args, false, *permissions);
             return S_OK;
           });
  HRESULT hr = view->add_PermissionRequested(page, &token);
  page->Release();
  if (FAILED(hr)) return hr;

  // A runtime too old for frame events raises a frame's requests on the page
  // with the frame's address: the origin rule still refuses other origins.
  ComPtr<ICoreWebView2_4> frames;
  if (FAILED(view->QueryInterface(IID_ICoreWebView2_4, reinterpret_cast<void**>(frames.put())))) return S_OK;
  auto* created = ComCallback<ICoreWebView2FrameCreatedEventHandler, ICoreWebView2*,
                              ICoreWebView2FrameCreatedEventArgs*>::
      make(IID_ICoreWebView2FrameCreatedEventHandler,
           [permissions](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* args) {
             ComPtr<ICoreWebView2Frame> frame;
             ComPtr<ICoreWebView2Frame3> asking;
             if (FAILED(args->get_Frame(frame.put())) || !frame.get() ||
                 FAILED(frame->QueryInterface(IID_ICoreWebView2Frame3, reinterpret_cast<void**>(asking.put())))) {
               return S_OK;
             }
             auto* handler = ComCallback<ICoreWebView2FramePermissionRequestedEventHandler, ICoreWebView2Frame*,
                                         ICoreWebView2PermissionRequestedEventArgs2*>::
                 make(IID_ICoreWebView2FramePermissionRequestedEventHandler,
                      [permissions](ICoreWebView2Frame*, ICoreWebView2PermissionRequestedEventArgs2* frame_args) {
                        answer_permission_request(frame_args, true, *permissions);
                        return S_OK;
                      });
             EventRegistrationToken frame_token;
             asking->add_PermissionRequested(handler, &frame_token);
             handler->Release();
             return S_OK;
           });
  hr = frames->add_FrameCreated(created, &token);
  created->Release();
  return hr;
}

}  // namespace platform::win32
