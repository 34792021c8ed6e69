#include "media_permission_request.hpp"

namespace platform::gtk {
namespace {

MediaRequest describe(WebKitWebView* view, WebKitPermissionRequest* request) {
  MediaRequest media;
  // WebKitGTK names neither the asking frame nor its origin: the request is
  // taken as the top-level page's.
  const char* uri = webkit_web_view_get_uri(view);
  media.origin = uri ? uri : "";
  media.top_document = true;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* user_media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    media.microphone = webkit_user_media_permission_is_for_audio_device(user_media);
    media.camera = webkit_user_media_permission_is_for_video_device(user_media);
    media.screen = webkit_user_media_permission_is_for_display_device(user_media);
  } else {
    media.other = true;
  }
  return media;
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  auto& permissions = *static_cast<std::shared_ptr<MediaPermissions>*>(data);
  g_object_ref(request);
  permissions->request(describe(view, request), [request](bool granted) {
    if (granted) {
      webkit_permission_request_allow(request);
    } else {
      webkit_permission_request_deny(request);
    }
    g_object_unref(request);
  });
  return TRUE;
}

}  // namespace

void answer_permission_requests(WebKitWebView* view, std::shared_ptr<MediaPermissions> permissions) {
  g_signal_connect_data(view, "permission-request", G_CALLBACK(on_permission_request),
                        new std::shared_ptr<MediaPermissions>(std::move(permissions)),
                        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<MediaPermissions>*>(data); },
                        GConnectFlags{});
}

}  // namespace platform::gtk
