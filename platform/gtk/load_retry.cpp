#include "load_retry.hpp"

#include <utility>

namespace platform::gtk {
namespace {

LoadRetry* self_of(gpointer data) { return static_cast<LoadRetry*>(data); }

// Loads that were stopped on purpose (a newer navigation, a policy that
// ignored it, a download) are no failure to retry.
bool is_deliberate(GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE) ||
         g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL) ||
         g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD) ||
         g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
}

bool is_reload_key(const GdkEventKey* event) {
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval == GDK_KEY_F5) return modifiers == 0;
  return (event->keyval == GDK_KEY_r || event->keyval == GDK_KEY_R) && modifiers == GDK_CONTROL_MASK;
}

}  // namespace

LoadRetry::LoadRetry(GtkWindow* window, WebKitWebView* view, std::string note)
    : window_(window),
      view_(view),
      retry_(PageLoadRetry::Primitives{
          [this](const std::string& url) { webkit_web_view_load_uri(view_, url.c_str()); },
          [this] { webkit_web_view_reload(view_); },
          [this](const std::string& html, const std::string& url) {
            webkit_web_view_load_alternate_html(view_, html.c_str(), url.c_str(), nullptr);
          },
          [this](unsigned seconds) {
            cancel_timer();
            timer_ = g_timeout_add_seconds(seconds, on_timer, this);
          },
          [this] { cancel_timer(); }},
             std::move(note)) {
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

LoadRetry::~LoadRetry() {
  cancel_timer();
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
}

bool LoadRetry::failed(const char* uri, GError* error) {
  if (is_deliberate(error) || !uri) return false;
  retry_.load_failed(uri, error && error->message ? error->message : "");
  return true;
}

void LoadRetry::cancel_timer() {
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
}

gboolean LoadRetry::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  if (!is_reload_key(event)) return FALSE;
  self_of(data)->reload();
  return TRUE;
}

gboolean LoadRetry::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  return self_of(data)->failed(uri, error) ? TRUE : FALSE;
}

void LoadRetry::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_STARTED) self_of(data)->retry_.load_started();
  if (event == WEBKIT_LOAD_COMMITTED) self_of(data)->retry_.load_committed();
}

gboolean LoadRetry::on_timer(gpointer data) {
  LoadRetry* self = self_of(data);
  self->timer_ = 0;
  self->retry_.timer_fired();
  return G_SOURCE_REMOVE;
}

}  // namespace platform::gtk
