#pragma once
#include "platform/app.hpp"

namespace lib {

// The identity compiled into the program, with the program icon as the
// default window icon.
platform::AppConfig compiled_app_config();

}  // namespace lib
