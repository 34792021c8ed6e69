#pragma once
// What a browser user expects of a page that does not come: F5 and Ctrl+R
// load it again, and a page that failed to load (service unreachable,
// network down) is tried again by itself, after 1 s, then twice as long
// each time up to every 30 s (retry_delay.hpp), until it loads or the view
// goes elsewhere.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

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
  void reload();

 private:
  // True when the failure is handled here: retried, with a page that says so.
  bool failed(const char* uri, GError* error);
  void show_error_page(const char* uri, GError* error);
  void started();
  void committed();
  void schedule();
  void cancel_timer();

  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_timer(gpointer self);

  GtkWindow* window_;
  const std::string note_;
  WebKitWebView* view_;
  std::string failed_uri_;   // empty while the last load succeeded
  guint delay_seconds_ = 0;  // the wait before the next try
  guint timer_ = 0;
  // The next load started is the error page for the failure.
  bool error_page_next_ = false;
  bool on_error_page_ = false;
};

}  // namespace platform::gtk
