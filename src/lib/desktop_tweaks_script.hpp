#pragma once
#include <string_view>

namespace lib {

// The script that runs at the creation of every top-level document of the
// main window, before the page's own scripts: marks the page as running in
// the desktop shell, hides scrollbars (and locks scrolling on the voice
// pages), keeps Space and the side buttons from scrolling or navigating, and
// suppresses the context menu.
std::string_view desktop_tweaks_script();

}  // namespace lib
