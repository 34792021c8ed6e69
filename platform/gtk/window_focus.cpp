/*
 * Presents a toplevel with the best timestamp at hand.
 */
#include "window_focus.hpp"

#include <gdk/gdkx.h>

namespace platform::gtk {

void present_window(GtkWindow* window) {
  guint32 timestamp = gtk_get_current_event_time();
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // Outside an event the time is 0; without a realized X11 window it stays so.
  if (timestamp == GDK_CURRENT_TIME && gdk_window && GDK_IS_X11_WINDOW(gdk_window)) {
    timestamp = gdk_x11_get_server_time(gdk_window);
  }
  gtk_window_present_with_time(window, timestamp);
}

}  // namespace platform::gtk
