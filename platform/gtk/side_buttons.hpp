#pragma once
#include <webkit2/webkit2.h>

namespace platform::gtk {

// WebKitGTK hands X buttons 8 and 9 to the page as button 0 (with auxclick),
// so the page cannot tell a side button from the primary one. A Windows web
// view delivers them as DOM buttons 3 and 4; this makes the view do the same:
// the toolkit event is kept from WebKit and the DOM events are dispatched
// with the Windows numbers at the pointer instead.
void deliver_side_buttons_as_dom_buttons(WebKitWebView* view);

}  // namespace platform::gtk
