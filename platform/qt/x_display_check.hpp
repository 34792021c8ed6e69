#pragma once
// Whether an X display can be opened, asked before Qt would abort on none.
#include "platform/result.hpp"

namespace platform::qt {

Result<> check_x_display();

}  // namespace platform::qt
