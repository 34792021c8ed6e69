#pragma once
// QtWebEngine replaces the widget that shows the page (after a reload, a
// renderer swap) and the new one starts without the keyboard focus, so keys
// went nowhere until the user clicked. While the window is active the
// focus follows the page to its new widget.
class QWebEngineView;

namespace platform::qt {

// Main thread. Lasts as long as `view`.
void keep_view_focus(QWebEngineView* view);

}  // namespace platform::qt
