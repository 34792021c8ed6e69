#pragma once

#include <string_view>

namespace platform::win32 {

// Names the process with the application identifier, the same id the
// installer gives the Start menu shortcut, so that taskbar pins and
// notifications group with the running program. Before any window exists.
// A failure only costs that grouping, so it is reported and ignored.
void set_app_user_model_id(std::string_view identifier);

}  // namespace platform::win32
