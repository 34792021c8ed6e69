/*
 * Registers handlers on a WebView2 view and turns each event they receive into a MediaRequest,
 * which the shared MediaPermissions grants or refuses. Page and frame permission requests go
 * through one path, screen capture through another; both end in the same helper, which writes the
 * answer at once or holds the event open with a deferral. Registration runs from the page's event
 * to the frames' and then to screen capture, and ends early with success when the runtime lacks an
 * interface. The handlers share ownership of the rules, so these last as long as the
 * registrations.
 */
#include "permission_requests.hpp"

#include "support/com_callback.hpp"
#include "support/wide_text.hpp"

namespace platform::win32 {
namespace {

MediaRequest describe(ICoreWebView2PermissionRequestedEventArgs* args, bool from_frame) {
  MediaRequest request;
  LPWSTR uri = nullptr;
  // The returned string belongs to the caller and must be freed with CoTaskMemFree, which accepts
  // null. If the call fails, the origin stays as MediaRequest set it.
  if (SUCCEEDED(args->get_Uri(&uri)) && uri) request.origin = to_utf8(uri);
  CoTaskMemFree(uri);
  request.top_document = !from_frame;
  // Preset so that a failed get_PermissionKind lands in the default branch and is judged as
  // `other`, not as a microphone or camera.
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

// Answers `args` by the rules: at once, or later through a deferral that
// holds the request open until the question is answered. `settle` writes the
// answer into the arguments.
template <class Args, class Settle>
void answer_by_rules(Args* args, const MediaRequest& request, MediaPermissions& permissions, Settle settle) {
  // Shared between this call and the callback, which may run after the event handler has returned.
  // It keeps the arguments together with the deferral that must be completed once they are
  // settled.
  struct Pending {
    ComPtr<Args> args;
    ComPtr<ICoreWebView2Deferral> deferral;
    bool answered = false;
  };
  auto pending = std::make_shared<Pending>();
  pending->args = ComPtr<Args>::borrow(args);
  permissions.request(request, [pending, settle](bool granted) {
    // The answer must be in the arguments before Complete, because completing the deferral lets
    // the engine act on what they hold at that moment.
    settle(pending->args.get(), granted);
    pending->answered = true;
    if (pending->deferral) pending->deferral->Complete();
  });
  // A deferral is taken only when the callback has not run yet. Answered inside request():
  // `answered` is true, no deferral exists and the event ends normally. Answered later: `answered`
  // is still false here, the deferral keeps the event open, and the callback completes it.
  if (!pending->answered) args->GetDeferral(pending->deferral.put());
}

// The frame that asked for the screen: its address, and whether it is the
// page itself (a runtime that cannot say counts as a frame).
MediaRequest describe_screen(ICoreWebView2ScreenCaptureStartingEventArgs* args) {
  MediaRequest request;
  request.screen = true;
  ComPtr<ICoreWebView2FrameInfo> info;
  // Without frame information the request still goes to the rules, as a screen request with no
  // address filled in.
  if (FAILED(args->get_OriginalSourceFrameInfo(info.put())) || !info) return request;
  LPWSTR source = nullptr;
  if (SUCCEEDED(info->get_Source(&source)) && source) request.origin = to_utf8(source);
  CoTaskMemFree(source);
  ComPtr<ICoreWebView2FrameInfo2> kind_info;
  COREWEBVIEW2_FRAME_KIND kind = COREWEBVIEW2_FRAME_KIND_UNKNOWN;
  if (SUCCEEDED(info->QueryInterface(IID_ICoreWebView2FrameInfo2, reinterpret_cast<void**>(kind_info.put()))) &&
      SUCCEEDED(kind_info->get_FrameKind(&kind))) {
    // Only a main frame counts as the top document; any other kind, the unknown one included,
    // gives false.
    request.top_document = kind == COREWEBVIEW2_FRAME_KIND_MAIN_FRAME;
  }
  return request;
}

}  // namespace

void answer_screen_capture(ICoreWebView2ScreenCaptureStartingEventArgs* args, MediaPermissions& permissions) {
  answer_by_rules(args, describe_screen(args), permissions,
                  [](ICoreWebView2ScreenCaptureStartingEventArgs* capture, bool granted) {
                    // The event asks whether to cancel, so the answer is inverted: granted writes
                    // FALSE and the capture goes on, refused writes TRUE.
                    capture->put_Cancel(granted ? FALSE : TRUE);
                  });
}

void answer_permission_request(ICoreWebView2PermissionRequestedEventArgs* args, bool from_frame,
                               MediaPermissions& permissions) {
  // By default WebView2 remembers an answer in the profile and then stops raising the event for
  // that origin and kind. Turning this off brings each later request back to the rules. A runtime
  // without the interface is answered all the same.
  ComPtr<ICoreWebView2PermissionRequestedEventArgs3> saving;
  if (SUCCEEDED(args->QueryInterface(IID_ICoreWebView2PermissionRequestedEventArgs3,
                                     reinterpret_cast<void**>(saving.put())))) {
    saving->put_SavesInProfile(FALSE);
  }
  // Frame events are raised before the page's own, so marking them handled here keeps one request
  // from being answered twice.
  if (from_frame) {
    ComPtr<ICoreWebView2PermissionRequestedEventArgs2> handled;
    if (SUCCEEDED(args->QueryInterface(IID_ICoreWebView2PermissionRequestedEventArgs2,
                                       reinterpret_cast<void**>(handled.put())))) {
      handled->put_Handled(TRUE);  // the page's handler never sees it
    }
  }

  // A microphone request from the page arrives as microphone and top_document both true; the same
  // request from a frame has top_document false.
  answer_by_rules(args, describe(args, from_frame), permissions,
                  [](ICoreWebView2PermissionRequestedEventArgs* request, bool granted) {
                    request->put_State(granted ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                               : COREWEBVIEW2_PERMISSION_STATE_DENY);
                  });
}

HRESULT attach_permission_requests(ICoreWebView2* view, std::shared_ptr<MediaPermissions> permissions) {
  // Each registration below overwrites this token, as no handler is ever removed: they stay for
  // the life of the view.
  EventRegistrationToken token;
  auto* page = ComCallback<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                           ICoreWebView2PermissionRequestedEventArgs*>::
      make(IID_ICoreWebView2PermissionRequestedEventHandler,
           [permissions](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
             answer_permission_request(args, false, *permissions);
             return S_OK;
           });
  HRESULT hr = view->add_PermissionRequested(page, &token);
  // The view holds its own reference after a successful add, so ours is dropped. Doing so before
  // the check frees the handler on failure too.
  page->Release();
  if (FAILED(hr)) return hr;

  // A runtime too old for frame events raises a frame's requests on the page
  // with the frame's address: the origin rule still refuses other origins.
  ComPtr<ICoreWebView2_4> frames;
  if (FAILED(view->QueryInterface(IID_ICoreWebView2_4, reinterpret_cast<void**>(frames.put())))) return S_OK;
  // Frames come and go with the page's content, so each new one gets its own permission handler at
  // the moment it is created.
  auto* created = ComCallback<ICoreWebView2FrameCreatedEventHandler, ICoreWebView2*,
                              ICoreWebView2FrameCreatedEventArgs*>::
      make(IID_ICoreWebView2FrameCreatedEventHandler,
           [permissions](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* args) {
             ComPtr<ICoreWebView2Frame> frame;
             ComPtr<ICoreWebView2Frame3> asking;
             if (FAILED(args->get_Frame(frame.put())) || !frame.get() ||
                 FAILED(frame->QueryInterface(IID_ICoreWebView2Frame3, reinterpret_cast<void**>(asking.put())))) {
               // Success is returned even when the frame cannot be hooked; its requests then take
               // no frame handler.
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
  if (FAILED(hr)) return hr;

  // Runtimes before the event show their own picker, which keeps nothing.
  ComPtr<ICoreWebView2_27> capturing;
  // A missing interface is no failure: the page and frame handlers registered above remain in
  // force.
  if (FAILED(view->QueryInterface(IID_ICoreWebView2_27, reinterpret_cast<void**>(capturing.put())))) return S_OK;
  auto* screen = ComCallback<ICoreWebView2ScreenCaptureStartingEventHandler, ICoreWebView2*,
                             ICoreWebView2ScreenCaptureStartingEventArgs*>::
      make(IID_ICoreWebView2ScreenCaptureStartingEventHandler,
           [permissions](ICoreWebView2*, ICoreWebView2ScreenCaptureStartingEventArgs* args) {
             answer_screen_capture(args, *permissions);
             return S_OK;
           });
  hr = capturing->add_ScreenCaptureStarting(screen, &token);
  screen->Release();
  return hr;
}

}  // namespace platform::win32
