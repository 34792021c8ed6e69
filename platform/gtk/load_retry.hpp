#pragma once
// The page-load retry of every backend (common/page_load_retry.hpp) on a
// WebKit view: its failed loads, its load events, the window's F5 and
// Ctrl+R, and a GLib timer.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "../common/page_load_retry.hpp"

namespace platform::gtk {

class LoadRetry {
 public:
  // Main thread. Listens to the view's loads and the window's keys; both
  // must outlive this object. `note` is said on the failure page too.
  LoadRetry(GtkWindow* window, WebKitWebView* view, std::string note = {});
  ~LoadRetry();
  LoadRetry(const LoadRetry&) = delete;
  LoadRetry& operator=(const LoadRetry&) = delete;

  // The failed page again, or else a reload of the current one.
  void reload() { retry_.reload(); }

 private:
  // True when the failure is handled here: retried, with a page that says so.
  bool failed(const char* uri, GError* error);
  void cancel_timer();

  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_timer(gpointer self);

  GtkWindow* window_;
  WebKitWebView* view_;
  guint timer_ = 0;
  PageLoadRetry retry_;
};

}  // namespace platform::gtk
