#include "load_retry.hpp"

#include <utility>

#include "../common/failed_load_page.hpp"
#include "../common/retry_delay.hpp"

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
    : window_(window), note_(std::move(note)), view_(view) {
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

LoadRetry::~LoadRetry() {
  cancel_timer();
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
}

void LoadRetry::reload() {
  cancel_timer();
  if (!failed_uri_.empty()) {
    webkit_web_view_load_uri(view_, failed_uri_.c_str());
  } else {
    webkit_web_view_reload(view_);
  }
}

bool LoadRetry::failed(const char* uri, GError* error) {
  if (is_deliberate(error) || !uri) return false;
  failed_uri_ = uri;
  error_page_next_ = true;
  schedule();
  show_error_page(uri, error);
  return true;
}

void LoadRetry::show_error_page(const char* uri, GError* error) {
  // Says what happened and what comes next; WebKit's own page stays blank here.
  const std::string html = failed_load_page_html(uri, error && error->message ? error->message : "", note_);
  webkit_web_view_load_alternate_html(view_, html.c_str(), uri, nullptr);
}

void LoadRetry::started() {
  on_error_page_ = error_page_next_;
  error_page_next_ = false;
}

void LoadRetry::committed() {
  if (on_error_page_) return;
  // A page came: the next failure starts the back-off afresh.
  failed_uri_.clear();
  delay_seconds_ = 0;
  cancel_timer();
}

void LoadRetry::schedule() {
  cancel_timer();
  delay_seconds_ = next_retry_delay_seconds(delay_seconds_);
  timer_ = g_timeout_add_seconds(delay_seconds_, on_timer, this);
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
  if (event == WEBKIT_LOAD_STARTED) self_of(data)->started();
  if (event == WEBKIT_LOAD_COMMITTED) self_of(data)->committed();
}

gboolean LoadRetry::on_timer(gpointer data) {
  LoadRetry* self = self_of(data);
  self->timer_ = 0;
  // Still on the failed page: try it again. A failure reschedules.
  if (!self->failed_uri_.empty()) webkit_web_view_load_uri(self->view_, self->failed_uri_.c_str());
  return G_SOURCE_REMOVE;
}

}  // namespace platform::gtk
