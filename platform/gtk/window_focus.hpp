#pragma once
#include <gtk/gtk.h>

namespace platform::gtk {

// Raises and focuses a toplevel, also when the request does not come from a
// user event of this program (a fresh server timestamp satisfies the window
// manager's focus-stealing rules). Main thread.
void present_window(GtkWindow* window);

}  // namespace platform::gtk
