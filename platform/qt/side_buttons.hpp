#pragma once
// Mouse side buttons inside a window reach its page as DOM buttons 3 and 4
// (mousedown, mouseup, auxclick), as in a browser, but never go back or
// forward in its history: push-to-talk is often bound to them.
class QWidget;
class QWebEnginePage;

namespace platform::qt {

// Main thread. Lasts as long as `window`; `page` must live as long.
void deliver_side_buttons_as_dom_buttons(QWidget* window, QWebEnginePage* page);

}  // namespace platform::qt
