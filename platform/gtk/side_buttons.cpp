#include "side_buttons.hpp"

#include <string>

namespace platform::gtk {
namespace {

// DOM numbers of the back and forward buttons, and their bits in `buttons`.
int dom_button(guint x_button) { return x_button == 8 ? 3 : 4; }
int dom_buttons_bit(guint x_button) { return x_button == 8 ? 8 : 16; }

void dispatch(WebKitWebView* view, const GdkEventButton* event, bool pressed) {
  double zoom = webkit_web_view_get_zoom_level(view);
  if (zoom <= 0) zoom = 1;
  const std::string x = std::to_string(event->x / zoom);
  const std::string y = std::to_string(event->y / zoom);
  const std::string button = std::to_string(dom_button(event->button));
  const std::string buttons = pressed ? std::to_string(dom_buttons_bit(event->button)) : "0";
  const std::string types = pressed ? "['mousedown']" : "['mouseup','auxclick']";
  const std::string script =
      "(function(){var x=" + x + ",y=" + y +
      ";var target=document.elementFromPoint(x,y)||document.documentElement;if(!target)return;" + types +
      ".forEach(function(type){target.dispatchEvent(new MouseEvent(type,{bubbles:true,cancelable:true,"
      "composed:true,view:window,detail:1,clientX:x,clientY:y,screenX:" +
      std::to_string(event->x_root) + ",screenY:" + std::to_string(event->y_root) + ",button:" + button +
      ",buttons:" + buttons + "}));});})();";
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

gboolean on_button(GtkWidget* widget, GdkEventButton* event, gpointer) {
  if (event->button != 8 && event->button != 9) return FALSE;
  // Double and triple presses come after a plain one; only that one counts.
  if (event->type == GDK_BUTTON_PRESS) dispatch(WEBKIT_WEB_VIEW(widget), event, true);
  if (event->type == GDK_BUTTON_RELEASE) dispatch(WEBKIT_WEB_VIEW(widget), event, false);
  return TRUE;
}

}  // namespace

void deliver_side_buttons_as_dom_buttons(WebKitWebView* view) {
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button), nullptr);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_button), nullptr);
}

}  // namespace platform::gtk
