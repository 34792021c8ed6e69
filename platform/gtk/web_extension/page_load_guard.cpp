// The web process side of telling the page from its frames. WebKitGTK asks
// the window about every navigation without saying which frame makes it;
// here, just before a request leaves, the page's own address says whether
// it belongs to the page: WebKitWebPage's URI follows the main frame only,
// and is set to the address of its load as that load starts (and to the
// address redirected from, until a redirect is followed).
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <set>
#include <string>

#include "frame_messages.hpp"

namespace {

namespace messages = platform::gtk::frame_messages;

// A page only ever collects a handful; the cap keeps a hostile one from
// growing it without end.
constexpr std::size_t kMaxRefused = 4096;
std::set<std::string> refused;

void refuse(const char* uri) {
  if (!uri) return;
  if (refused.size() >= kMaxRefused) refused.erase(refused.begin());
  refused.insert(uri);
}

void tell_view(WebKitWebPage* page, const char* name, const char* uri) {
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(name, g_variant_new_string(uri)), nullptr,
                                       nullptr, nullptr);
}

bool same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// What window.stop() does from a script: the page's load ends before its
// request is sent and the current document stays. (Cancelling the request
// itself would have WebKit show an empty page instead.) Run in a world of
// our own, where page scripts cannot replace window.stop.
void stop_page_load(WebKitWebPage* page) {
  static WebKitScriptWorld* world = webkit_script_world_new_with_name("nuvra-page-load-guard");
  // Deprecated with site isolation in view, where the main frame may live in
  // another process; WebKitGTK 4.1 keeps a page's frames in one process and
  // offers nothing else that names the main frame.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!frame) return;
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (!context) return;
  g_autoptr(JSCValue) result = jsc_context_evaluate(context, "window.stop()", -1);
}

// Addresses the page may be sent to by a document of another origin: the
// window saw a user action lead there.
std::set<std::string> after_user_action;

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected, gpointer) {
  const char* target = webkit_uri_request_get_uri(request);
  const char* page_uri = webkit_web_page_get_uri(page);
  const bool for_the_page =
      redirected ? same(webkit_uri_response_get_uri(redirected), page_uri) : same(target, page_uri);
  if (!for_the_page || !target) return FALSE;
  // Which document asked for it, as the engine itself says to the server:
  // "same-origin" for the page (or a frame of its own origin), "none" for
  // the window's own loads, "same-site" or "cross-site" for a document of
  // another origin: a frame sending the page away.
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* site = headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Site") : nullptr;
  const bool from_elsewhere = !redirected && (same(site, "cross-site") || same(site, "same-site"));
  bool stop = refused.contains(target);
  if (!stop && from_elsewhere) stop = after_user_action.erase(target) == 0;
  if (!stop) return FALSE;
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(messages::kPageStopped, g_variant_new("(ss)", target, site ? site : "")),
      nullptr, nullptr, nullptr);
  stop_page_load(page);
  return TRUE;  // and the request is not sent
}

gboolean on_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
  const char* name = webkit_user_message_get_name(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  const char* uri = parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)
                        ? g_variant_get_string(parameters, nullptr)
                        : nullptr;
  if (same(name, messages::kRefused)) {
    refuse(uri);
    return TRUE;
  }
  if (same(name, messages::kAfterUserAction)) {
    if (!uri) return TRUE;
    if (after_user_action.size() >= kMaxRefused) after_user_action.erase(after_user_action.begin());
    after_user_action.insert(uri);
    return TRUE;
  }
  return FALSE;
}

WebKitWebExtension* the_extension = nullptr;

// The top document's way to post a page command. The page is looked up by
// its id on each call: the function may outlive it.
void post_invoke(const char* text, gpointer page_id) {
  if (!text || !the_extension) return;
  WebKitWebPage* page = webkit_web_extension_get_page(the_extension, GPOINTER_TO_SIZE(page_id));
  if (!page) return;
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(messages::kInvoke, g_variant_new_string(text)),
                                       nullptr, nullptr, nullptr);
}

// Every new global object of the page's own script world passes here before
// any of its scripts run; only the top document's gets the post function,
// so the window knows that every message it receives comes from there.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (!context) return;
  g_autoptr(JSCValue) post = jsc_value_new_function(context, messages::kPostFunction, G_CALLBACK(post_invoke),
                                          GSIZE_TO_POINTER(webkit_web_page_get_id(page)), nullptr, G_TYPE_NONE, 1,
                                          G_TYPE_STRING);
  g_autoptr(JSCValue) global = jsc_context_get_global_object(context);
  // Configurable, so that the bridge can take it away from the page's scripts.
  jsc_value_object_define_property_data(global, messages::kPostFunction, JSC_VALUE_PROPERTY_CONFIGURABLE, post);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
  tell_view(page, messages::kReady, "");
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data) {
  auto* list = const_cast<GVariant*>(data);
  if (list && g_variant_is_of_type(list, G_VARIANT_TYPE_STRING_ARRAY)) {
    GVariantIter iter;
    const char* uri = nullptr;
    g_variant_iter_init(&iter, list);
    while (g_variant_iter_next(&iter, "&s", &uri)) refuse(uri);
  }
  the_extension = extension;
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
